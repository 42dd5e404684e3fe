#include "logic/store/upload_copies.h"

#include <stdlib.h>

#include <filesystem>

#include "core/exceptions.h"
#include "core/process.h"
#include "core/text.h"

namespace Logic {

UploadCopies::UploadCopies(IImageScaler& scaler, const std::wstring& source,
                           const std::wstring& name) {
    std::string pattern = core::wide_to_utf8(core::get_temp_directory()) + "lumivale-upload-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw core::invalid_operation_exception("Cannot create a folder for the upload copies.");
    }
    Folder = core::utf8_to_wide(pattern);
    const std::filesystem::path folder = core::to_path(Folder);
    Original = core::from_path(folder / core::to_path(L"original_" + name));
    Thumb = core::from_path(folder / core::to_path(L"thumb_" + name));
    try {
        scaler.ResizeAndSaveAll(
            source, {{Original, OriginalWidth, OriginalHeight}, {Thumb, ThumbWidth, ThumbHeight}},
            false);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        throw;
    }
}

UploadCopies::~UploadCopies() {
    std::error_code ignored;
    std::filesystem::remove_all(core::to_path(Folder), ignored);
}

}  // namespace Logic
