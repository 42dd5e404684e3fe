/*
 * Supplies the XML pieces that requests are written with and the attribute readers that replies
 * are read with. Writers escape values on the way into the document; readers either insist on an
 * attribute or report its absence with a null pointer.
 */
#include "interop/protocol.h"

#include <climits>
#include <cwctype>

#include "core/text.h"
#include "core/xml/xml_escape.h"

namespace Interop {

const std::wstring& ProtocolNamespace() {
    // Never deleted, so the reference stays valid even while other static objects are being
    // destroyed.
    static const std::wstring* const uri =
        new std::wstring(L"http://lumivale.com/protocol/1.0/client-server.xsd");
    return *uri;
}

std::wstring XmlEscape(const std::wstring& value) {
    return core::xml_escape(value, core::xml_escape_set::all, core::xml_invalid::drop);
}

// Leaves the tag open so that the caller can add attributes; the caller must write the closing
// ">".
std::wstring RootStart(const std::wstring& root) {
    return L"<lv:" + root + L" xmlns:lv=\"" + ProtocolNamespace() + L"\"";
}

std::wstring Attr(const std::wstring& name, const std::wstring& value) {
    std::wstring attribute;
    AppendAttr(attribute, name, value);
    return attribute;
}

// Only the value is escaped, so the name must already be a valid XML name.
void AppendAttr(std::wstring& document, const std::wstring& name, const std::wstring& value) {
    document.append(L" ").append(name).append(L"=\"");
    core::xml_escape_append(document, value, core::xml_escape_set::all, core::xml_invalid::drop);
    document.append(L"\"");
}

// An attribute that is present but empty passes. The reference points into attrs and must not
// outlive it.
const std::wstring& RequireAttribute(const core::xml_attributes& attrs, const std::wstring& element,
                                     const std::wstring& name) {
    const auto found = attrs.find(name);
    if (found == attrs.end()) {
        throw MissingAttributeException(core::wide_to_utf8(
            L"The reply element '" + element + L"' lacks the attribute '" + name + L"'."));
    }
    return found->second;
}

const std::wstring* FindAttribute(const core::xml_attributes& attrs, const std::wstring& name) {
    const auto found = attrs.find(name);
    return found == attrs.end() ? nullptr : &found->second;
}

// Skips leading space, takes one sign and stops at the first non-digit: " -12ab" gives -12 and
// empty text gives 0.
std::int32_t ParseLenientInt32(const std::wstring& text) {
    std::size_t at = 0;
    while (at < text.size() && std::iswspace(static_cast<wint_t>(text[at]))) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) {
        negative = text[at] == L'-';
        ++at;
    }
    long long value = 0;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
        value = value * 10 + (text[at] - L'0');
        // Capping at 2147483648 on each digit keeps long input from overflowing. The extra 1 lets
        // "-2147483648" come out exactly, while the positive form is cut to 2147483647.
        if (value > static_cast<long long>(INT32_MAX) + 1) {
            value = static_cast<long long>(INT32_MAX) + 1;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(value);
}

namespace {

std::string service_error_text(const std::shared_ptr<MessageError>& error) {
    if (!error) {
        return "The service reported an error.";
    }
    return core::wide_to_utf8(L"The service reported an error (" + error->GetCode().Text() +
                              L"): " + error->GetMessage());
}

}  // namespace

// The base is initialized first, so the text is built from error before the pointer is moved into
// error_.
ServiceErrorException::ServiceErrorException(std::shared_ptr<MessageError> error)
    : core::core_exception(service_error_text(error)), error_(std::move(error)) {}

}  // namespace Interop
