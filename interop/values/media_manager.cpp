/*
 * Decides a file's media type from its extension. Find does the lookup for both public queries,
 * and GetMediaMimeType turns the registered text into a constant through MediaMimeType::Parse.
 */
#include "interop/values/media_manager.h"

#include "core/exceptions.h"
#include "core/text.h"

namespace Interop {

namespace {

std::wstring ascii_lower(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
    }
    return text;
}

}  // namespace

MediaManager::MediaManager() {
    // JPEG photos come as .jpg and .jpeg files.
    types_[L"jpg"] = L"photo";
    // Each value must be a text that MediaMimeType::Parse accepts, or GetMediaMimeType throws for
    // a registered extension.
    types_[L"jpeg"] = L"photo";
}

std::map<std::wstring, std::wstring>::const_iterator MediaManager::Find(
    const std::wstring& path) const {
    // Keys are lower case, so "Trip.JPG" is looked up as "jpg". A path ending in a dot looks up an
    // empty extension and finds nothing.
    const std::wstring lower = ascii_lower(path);
    const std::size_t dot = lower.rfind(L'.');
    if (dot == std::wstring::npos) {
        return types_.end();
    }
    return types_.find(lower.substr(dot + 1));
}

bool MediaManager::IsSupported(const std::wstring& path) const {
    return Find(path) != types_.end();
}

MediaMimeType MediaManager::GetMediaMimeType(const std::wstring& path) const {
    const auto found = Find(path);
    if (found == types_.end()) {
        throw core::argument_exception(core::wide_to_utf8(path + L" has the unknown mime-type."));
    }
    return MediaMimeType::Parse(found->second);
}

std::wstring ExtractFileName(const std::wstring& path) {
    const std::size_t slash = path.rfind(L'/');
    // A path ending in "/" gives an empty name.
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace Interop
