/*
 * Ties each command word to its argument bounds, its need for an account and the function that
 * runs it. The table is a function-local static built on the first call, so the references and row
 * pointers given out stay valid afterwards.
 */
#include "tools/cli/commands.h"

namespace lumivale::cli {

// The bounds must match what the functions read: upload allows 1 to 2 arguments, and RunUpload
// touches args.at(1) only when a second one was given.
const std::vector<Command>& Commands() {
    // clang-format off
    static const std::vector<Command> table{
        {"alive",     "",               0, 0, false, RunAlive},
        {"register",  "EMAIL",          1, 1, false, RunRegister},
        {"profile",   "",               0, 0, true,  RunProfile},
        {"photos",    "[OWNER]",        0, 1, true,  RunPhotos},
        {"friends",   "",               0, 0, true,  RunFriends},
        {"invite",    "EMAIL",          1, 1, true,  RunInvite},
        {"galleries", "",               0, 0, true,  RunGalleries},
        {"events",    "",               0, 0, true,  RunEvents},
        {"download",  "GUID FILE",      2, 2, true,  RunDownload},
        {"upload",    "JPEG [TITLE]",   1, 2, true,  RunUpload},
        {"title",     "GUID TEXT",      2, 2, true,  RunTitle},
        {"delete",    "GUID",           1, 1, true,  RunDelete},
        {"manifest",  "",               0, 0, false, RunManifest},
    };
    // clang-format on
    return table;
}

const Command* FindCommand(const std::string& name) {
    for (const auto& command : Commands()) {
        // Compares the text, not pointers, because one side is a std::string; case counts and
        // prefixes do not match.
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

}  // namespace lumivale::cli
