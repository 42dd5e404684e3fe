#pragma once
// What the protocol's documents and replies share: the namespace, escaping of request
// values, reading of reply attributes and numbers, and the failure a service error element
// raises. Stateless and thread-safe. Reply reading throws core::xml_exception with a text that
// names the element and attribute, never std::out_of_range.
#include <cstdint>
#include <memory>
#include <string>

#include "core/exceptions.h"
#include "core/xml/expat_parser.h"
#include "interop/values/message_error.h"

namespace Interop {

// "http://<namespace host>/protocol/1.0/client-server.xsd".
const std::wstring& ProtocolNamespace();

// The prolog every request document starts with.
inline constexpr const wchar_t* kXmlProlog = L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// A value for element text or an attribute of a request document, escaped by core::xml_escape:
// & < > " ' and the white-space controls become references; characters that XML cannot carry are
// dropped, so the document stays well-formed.
std::wstring XmlEscape(const std::wstring& value);

// `<lv:` + root + ` xmlns:lv="` + namespace + `"` (the caller closes the tag).
std::wstring RootStart(const std::wstring& root);

// ` name="escaped value"`.
std::wstring Attr(const std::wstring& name, const std::wstring& value);
// Appends Attr(name, value) to the document.
void AppendAttr(std::wstring& document, const std::wstring& name, const std::wstring& value);

// Equality of two names, compared in place: the reply readers test every element and attribute
// name against a few constants, and most differ in length or in their first character.
inline bool SameName(const std::wstring& a, const std::wstring& b) noexcept {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

// A reply element without an attribute it must have: the reply is well-formed but incomplete.
class MissingAttributeException : public core::xml_exception {
public:
    using core::xml_exception::xml_exception;
};

// A required attribute of a reply element; throws MissingAttributeException naming both.
const std::wstring& RequireAttribute(const core::xml_attributes& attrs, const std::wstring& element,
                                     const std::wstring& name);

// The attribute's value, or nullptr when absent.
const std::wstring* FindAttribute(const core::xml_attributes& attrs, const std::wstring& name);

// A decimal number as the service writes counts and times: leading white space and a sign
// accepted, reading stops at the first other character, no digits give 0, values beyond the
// 32-bit range give its nearest end.
std::int32_t ParseLenientInt32(const std::wstring& text);

// The service reported an error for the request as a whole (an error element outside every
// item): the call fails with this, carrying the code and message.
class ServiceErrorException : public core::core_exception {
public:
    explicit ServiceErrorException(std::shared_ptr<MessageError> error);
    const std::shared_ptr<MessageError>& GetError() const noexcept { return error_; }

private:
    std::shared_ptr<MessageError> error_;
};

}  // namespace Interop
