#pragma once
// The commands of lumivale-cli, one table row each: name, argument synopsis, how many arguments
// it takes, whether it acts as an account (--user) and the function that runs it. A command prints
// plain lines to the session's output and reports every failure by throwing a core exception (the
// program prints its text and ends with 1). The table is built once and only read; commands run on
// the main thread.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "interop/values/media.h"
#include "tools/cli/session.h"

namespace lumivale::cli {

using Arguments = std::vector<std::wstring>;
using CommandFn = void (*)(Session& session, const Arguments& args);

struct Command {
    const char* name;
    const char* synopsis;  // the arguments as the usage text shows them
    std::size_t min_args;
    std::size_t max_args;
    bool needs_user;  // acts as the account named by --user
    CommandFn run;
};

const std::vector<Command>& Commands();
// The row of that name, or nullptr.
const Command* FindCommand(const std::string& name);

// The account and its relations (commands_account.cpp).
void RunAlive(Session& session, const Arguments& args);
void RunRegister(Session& session, const Arguments& args);
void RunProfile(Session& session, const Arguments& args);
void RunFriends(Session& session, const Arguments& args);
void RunInvite(Session& session, const Arguments& args);
void RunGalleries(Session& session, const Arguments& args);
void RunEvents(Session& session, const Arguments& args);
void RunManifest(Session& session, const Arguments& args);

// Photos (commands_media.cpp; upload in commands_upload.cpp).
void RunPhotos(Session& session, const Arguments& args);
void RunDownload(Session& session, const Arguments& args);
void RunUpload(Session& session, const Arguments& args);
void RunTitle(Session& session, const Arguments& args);
void RunDelete(Session& session, const Arguments& args);

// A photo media with only its guid, for the requests that name a photo.
std::shared_ptr<Interop::Media> PhotoOf(const std::wstring& guid);
// Fails unless the service answered the change of the media with "success".
void CheckChanged(const Interop::Media& media, const std::string& failure);

}  // namespace lumivale::cli
