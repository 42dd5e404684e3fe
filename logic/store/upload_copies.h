#pragma once
// The two copies of a photo that an upload sends: the photo scaled to fit within 1600 x 1200 and
// a thumbnail within 100 x 100, never enlarged, written by the program's image scaler into a new
// private folder (mkdtemp, mode 0700, under the temporary folder) as "original_<name>" and
// "thumb_<name>" (a name ending in ".jpeg", in any letter case, ends in ".jpg" there). The folder
// and everything in it are removed with the object, on success and failure alike; while the object
// lives it holds an exclusive flock on the folder, so that the clean-up of a later start
// (RemoveLeftoverUploadCopies) tells a live folder of any process from one a crashed process left.
// One object belongs to one thread. The constructor throws the scaler's
// core::invalid_operation_exception, or core::invalid_operation_exception when the folder cannot
// be made.
#include <cstddef>
#include <string>

#include "logic/store/held_temp_folder.h"
#include "logic/store/image_services.h"

namespace Logic {

class UploadCopies {
public:
    static constexpr int OriginalWidth = 1600;
    static constexpr int OriginalHeight = 1200;
    static constexpr int ThumbWidth = 100;
    static constexpr int ThumbHeight = 100;

    // name: the file name the copies are named after (the source's own file name).
    UploadCopies(IImageScaler& scaler, const std::wstring& source, const std::wstring& name);

    const std::wstring& GetOriginal() const { return Original; }
    const std::wstring& GetThumb() const { return Thumb; }

private:
    HeldTempFolder Folder;
    std::wstring Original;
    std::wstring Thumb;
};

// The name of every folder an upload works in under the temporary folder begins with this (the
// copies above, and the copy of a listed photo fetched to compare with an upload's).
inline constexpr char UploadFolderPrefix[] = "lumivale-upload-";

// Removes the upload folders ("lumivale-upload-*" in the temporary folder) that no live process
// holds: those a crashed or killed upload left. A folder another client, screensaver or tool is
// filling right now stays. Returns how many were removed; failures are logged, never thrown.
std::size_t RemoveLeftoverUploadCopies();

}  // namespace Logic
