#include "logic/store/upload_copies.h"

#include <filesystem>
#include <string_view>

#include "core/text.h"

namespace Logic {

namespace {

// The copies are JPEG files written under the name the image scaler knows for JPEG: a source
// named "x.jpeg" (any letter case) gives "x.jpg".
std::wstring CopyName(const std::wstring& name) {
    constexpr std::wstring_view long_suffix = L".jpeg";
    if (name.size() < long_suffix.size()) {
        return name;
    }
    std::wstring suffix = name.substr(name.size() - long_suffix.size());
    for (wchar_t& c : suffix) {
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
    }
    return suffix == long_suffix ? name.substr(0, name.size() - long_suffix.size()) + L".jpg"
                                 : name;
}

}  // namespace

UploadCopies::UploadCopies(IImageScaler& scaler, const std::wstring& source,
                           const std::wstring& name)
    : Folder(UploadFolderPrefix) {
    const std::wstring copy = CopyName(name);
    Original = core::from_path(Folder.Path() / core::to_path(L"original_" + copy));
    Thumb = core::from_path(Folder.Path() / core::to_path(L"thumb_" + copy));
    // A scaler that fails leaves the folder to its holder, which removes it.
    scaler.ResizeAndSaveAll(
        source, {{Original, OriginalWidth, OriginalHeight}, {Thumb, ThumbWidth, ThumbHeight}},
        false);
}

std::size_t RemoveLeftoverUploadCopies() {
    return RemoveLeftoverTempFolders(UploadFolderPrefix);
}

}  // namespace Logic
