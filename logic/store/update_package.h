#pragma once
// The program's update packages: every package on the download endpoint has a detached Ed25519
// signature beside it ("<package>.sig", the 64 signature bytes over the package's bytes), checked
// against the public key built into the program. A package is fetched over HTTPS only, with a
// size limit, into a private folder of its own (mode 0700 under the temporary folder), checked,
// and later started from the very file descriptor whose content was checked again, so a file
// changed in between never runs. Stateless apart from the process-wide policy (mutex-guarded);
// safe from any thread. Failures throw core exceptions: core::network_exception from the
// transport, core::invalid_operation_exception for everything the package itself gets wrong.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "core/version.h"

namespace Logic {

struct UpdatePolicy {
    std::string PublicKey;                              // 32 raw Ed25519 key bytes; empty: none
    std::size_t MaxPackageSize = 512U * 1024U * 1024U;  // bytes
    // The installed version an offered package must be newer than: the running program's own,
    // never a recorded one that a manual upgrade left behind. Nothing: unknown.
    std::optional<core::version_numbers> (*InstalledVersion)() = &core::program_version;
};

// The built-in policy: the key of the build setting LUMIVALE_UPDATE_PUBLIC_KEY (64 hex digits).
UpdatePolicy GetUpdatePolicy();
// Replaces the policy for the rest of the process (the tests' key pair and limits).
void SetUpdatePolicy(UpdatePolicy policy);
// The version an offered package must be newer than (the policy's InstalledVersion); throws
// core::invalid_operation_exception when it is not known, so nothing is taken as newer then.
core::version_numbers GetInstalledVersion();
// 64 hex digits to the 32 key bytes; empty for any other text.
std::string DecodeHexKey(const std::string& hex);

// True when the signature is a valid Ed25519 signature of the data under the 32-byte key.
bool VerifySignature(const std::string& data, const std::string& signature,
                     const std::string& public_key);

// A package names its own version in its last line, "# lumivale-update-version: 1.2.0.5" and an
// end of line (a comment to a script, bytes past the end to a program file), which its signature
// covers: the version the manifest offers is only a hint. The version named there, or nothing
// when the last line is not such a line.
std::optional<core::version_numbers> SignedPackageVersion(const std::string& package);

// Makes a new private folder, tells `started` the package's path in it, fetches "/<name>" and
// "/<name>.sig" from the download endpoint (which must be HTTPS), checks the signature and that
// the package's own version is newer than the installed one (GetInstalledVersion), and writes both
// into the folder; returns the package's path. Nothing is left behind on failure.
std::wstring DownloadUpdatePackage(const std::wstring& name,
                                   const std::function<void(const std::wstring&)>& started = {});

// Opens the package without following links, requires a regular file of the user's that nobody
// else may write, reads it through that descriptor, checks it against "<path>.sig" and its own
// version against the installed one (only a newer package starts) and starts it from the same
// descriptor; does not wait for it. Afterwards the private download folder is
// removed. Throws when the path is empty, the package is refused or cannot be started.
void StartUpdatePackage(const std::wstring& path);

}  // namespace Logic
