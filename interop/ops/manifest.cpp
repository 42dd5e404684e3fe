/*
 * Downloads the update manifest and turns it into a list of files with their versions and
 * mandatory flags. Invoke feeds the reply to ManifestHandler, which builds the Manifest as
 * elements open, and then refuses a result that is missing or has no entries.
 */
#include "interop/ops/manifest.h"

#include <cwctype>

#include "core/exceptions.h"
#include "interop/endpoints.h"
#include "interop/exchange.h"

namespace Interop {

namespace {

const std::wstring kManifest = L"manifest";
const std::wstring kApplication = L"application";

std::wstring attribute_or_empty(const core::xml_attributes& attrs, const wchar_t* name) {
    const auto found = attrs.find(name);
    return found == attrs.end() ? std::wstring() : found->second;
}

}  // namespace

// Narrows the range from both ends, then compares in lower case: " True " gives true, while "1",
// "yes" and an empty text give false. The whole trimmed text must match, so "true x" is false too.
bool IsMandatoryText(const std::wstring& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::iswspace(static_cast<wint_t>(text[begin]))) {
        ++begin;
    }
    // The bound on begin stops this loop when the text is all white space, where the first loop
    // has already reached the end.
    while (end > begin && std::iswspace(static_cast<wint_t>(text[end - 1]))) {
        --end;
    }
    std::wstring word;
    for (std::size_t i = begin; i < end; ++i) {
        word += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(text[i])));
    }
    return word == L"true";
}

// Compares case and path exactly as written, and with duplicate entries the earlier one wins.
std::shared_ptr<ManifestItem> Manifest::FindItem(const std::wstring& file) const {
    for (const auto& item : items) {
        if (item->file == file) {
            return item;
        }
    }
    return {};
}

void ManifestHandler::start_element(const std::wstring& name, const core::xml_attributes& attrs) {
    if (name == kManifest) {
        result_ = std::make_shared<Manifest>();
    } else if (name == kApplication && result_) {
        // An entry without the attribute counts as not mandatory; a missing file or version
        // becomes an empty text and the entry is still kept.
        const auto mandatory = attrs.find(L"mandatory");
        result_->items.push_back(std::make_shared<ManifestItem>(
            attribute_or_empty(attrs, L"file"), attribute_or_empty(attrs, L"version"),
            mandatory != attrs.end() && IsMandatoryText(mandatory->second)));
    }
}

std::shared_ptr<Manifest> GetManifestRequest::Invoke() {
    const std::string reply = DownloadEndpoint()->GetUtf8(L"/manifest.xml", HeaderMap());
    ManifestHandler handler;
    ParseReply(reply, handler);
    const std::shared_ptr<Manifest> manifest = handler.GetResult();
    // The handler's result stays null until a manifest element opens, so this test must come
    // before the entries are looked at.
    if (!manifest) {
        throw core::xml_exception("The update manifest holds no 'manifest' element.");
    }
    if (manifest->items.empty()) {
        throw core::xml_exception("The update manifest holds no 'application' entry.");
    }
    return manifest;
}

}  // namespace Interop
