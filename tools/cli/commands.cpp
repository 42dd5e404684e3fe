#include "tools/cli/commands.h"

namespace lumivale::cli {

const std::vector<Command>& Commands() {
    // clang-format off
    static const std::vector<Command> table{
        {"alive",     "",               0, 0, RunAlive},
        {"register",  "EMAIL",          1, 1, RunRegister},
        {"profile",   "",               0, 0, RunProfile},
        {"photos",    "[OWNER]",        0, 1, RunPhotos},
        {"friends",   "",               0, 0, RunFriends},
        {"invite",    "EMAIL",          1, 1, RunInvite},
        {"galleries", "",               0, 0, RunGalleries},
        {"events",    "",               0, 0, RunEvents},
        {"download",  "GUID FILE",      2, 2, RunDownload},
        {"upload",    "JPEG [TITLE]",   1, 2, RunUpload},
        {"title",     "GUID TEXT",      2, 2, RunTitle},
        {"delete",    "GUID",           1, 1, RunDelete},
        {"manifest",  "",               0, 0, RunManifest},
    };
    // clang-format on
    return table;
}

const Command* FindCommand(const std::string& name) {
    for (const auto& command : Commands()) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

}  // namespace lumivale::cli
