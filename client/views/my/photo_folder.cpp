/*
 * Chooses the folder a photo dialog starts in and stores the one just used. PickPhotosInLastFolder
 * ties the steps together: read the folder, run the dialog, store the result. Store errors are
 * caught on both sides, so they cost the remembered folder but not the pick.
 */
#include "client/views/my/photo_folder.h"

#include <QDir>
#include <QFileInfo>
#include <exception>

#include "client/controls/photo_picker.h"
#include "client/views/my/photo_tiles.h"
#include "core/format.h"
#include "core/log/logger.h"
#include "core/process.h"
#include "core/text.h"
#include "logic/store/app_registry.h"
#include "logic/store/registry_names.h"

namespace Client {

namespace {

bool IsFolder(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

void LogStoreFailure(const char* what) {
    core::log::write(2, core::format(L"Photo folder: %s", core::utf8_to_wide(what)));
}

}  // namespace

// The stored text counts only while it still names a folder. If it was deleted, or the key is
// absent or reading throws, control falls through to the same fallbacks.
QString PhotoPickerFolder() {
    try {
        const auto registry = Logic::AppRegistry::instance();
        if (const auto key = registry->OpenKey(Logic::Registry::ProgramKey)) {
            std::wstring stored;
            if (Logic::AppRegistry::ReadString(*key, Logic::Registry::PhotoFolderValue, stored) &&
                IsFolder(photo_tiles::ToQtPath(stored))) {
                return photo_tiles::ToQtPath(stored);
            }
        }
    } catch (const std::exception& e) {
        LogStoreFailure(e.what());
    }
    const QString pictures =
        photo_tiles::ToQtPath(core::get_special_folder_path(core::CSIDL_MYPICTURES));
    return IsFolder(pictures) ? pictures : QDir::homePath();
}

void RememberPhotoFolder(const QStringList& picked) {
    if (picked.isEmpty()) {
        return;
    }
    // Keeps the directory without the file name: /photos/trip/1.jpg gives /photos/trip.
    const QString folder = QFileInfo(picked.front()).absolutePath();
    try {
        const auto registry = Logic::AppRegistry::instance();
        auto key = registry->OpenKey(Logic::Registry::ProgramKey);
        // CreateKey only reports success here, so a new key has to be opened before writing.
        if (!key && registry->CreateKey(Logic::Registry::ProgramKey)) {
            key = registry->OpenKey(Logic::Registry::ProgramKey);
        }
        if (!key || !Logic::AppRegistry::WriteString(photo_tiles::ToWidePath(folder),
                                                     Logic::Registry::PhotoFolderValue, *key)) {
            LogStoreFailure("the folder was not kept.");
        }
    } catch (const std::exception& e) {
        LogStoreFailure(e.what());
    }
}

QStringList PickPhotosInLastFolder(QWidget* owner) {
    const QStringList picked = PickPhotos(owner, PhotoPickerFolder());
    // An empty pick leaves the earlier folder stored.
    RememberPhotoFolder(picked);
    return picked;
}

}  // namespace Client
