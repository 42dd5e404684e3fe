// Ed25519 through OpenSSL's EVP interface; the package is started by a short-lived child that
// forks the installer and exits, so no zombie stays behind, and the installer's exec status comes
// back through a close-on-exec pipe.
#include "logic/store/update_package.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>

#include "core/exceptions.h"
#include "core/process.h"
#include "core/text.h"
#include "engine/net/http_web_request.h"
#include "engine/net/uri.h"
#include "interop/endpoints.h"
#include "logic/store/private_file.h"

extern char** environ;

#ifndef LUMIVALE_UPDATE_PUBLIC_KEY
#define LUMIVALE_UPDATE_PUBLIC_KEY ""
#endif

namespace Logic {

namespace {

constexpr std::size_t kSignatureSize = 64;
constexpr std::size_t kMaxSignatureFile = 1024;
constexpr std::int32_t kDownloadTimeout = 30000;
// DownloadUpdatePackage names its folders with this and IsOwnDownloadFolder recognises them by it,
// so both must use the same prefix or started packages would leave their folders behind.
constexpr char kFolderPrefix[] = "lumivale-update-";

[[noreturn]] void Refuse(const std::string& text) {
    throw core::invalid_operation_exception(text);
}

struct PolicySlot {
    std::mutex lock;
    UpdatePolicy policy{DecodeHexKey(LUMIVALE_UPDATE_PUBLIC_KEY)};
};

// The slot is built on first use, which C++ guarantees to happen once even with several threads,
// and so does not depend on the order in which static objects of other files are set up.
PolicySlot& GetPolicySlot() {
    static PolicySlot slot;
    return slot;
}

// Gathers a download in memory up to a limit; a longer one is refused, not retried.
class LimitedSink : public Engine::Net::IReplySink {
public:
    explicit LimitedSink(std::size_t limit) : limit_(limit) {}
    void Begin(std::int64_t announced) override {
        // A size of zero or less tells nothing about the length and passes here; Write counts the
        // bytes that really arrive.
        if (announced > 0 && static_cast<std::uint64_t>(announced) > limit_) {
            TooLarge();
        }
    }
    void Write(const char* data, std::size_t size) override {
        // Compares with the room left instead of adding, so no sum can overflow, and bytes_ never
        // exceeds limit_, so the subtraction cannot wrap. With a limit of 1024 and 1000 bytes
        // held, 24 more are taken and 25 refused.
        if (size > limit_ - bytes_.size()) {
            TooLarge();
        }
        bytes_.append(data, size);
    }
    std::string& Bytes() { return bytes_; }

private:
    [[noreturn]] static void TooLarge() { Refuse("The update download is larger than allowed."); }
    std::size_t limit_;
    std::string bytes_;
};

// True for an address whose scheme is https, in whatever case it is written.
bool IsHttpsAddress(const std::wstring& url) {
    try {
        return Engine::Net::Uri(url).GetSchemeValue() == Engine::Net::UriScheme::Https;
    } catch (const core::http_exception&) {
        // An address that cannot be parsed counts as not HTTPS, so Fetch refuses it with its usual
        // message.
        return false;
    }
}

std::string Fetch(const std::wstring& name, std::size_t limit) {
    const auto endpoint = Interop::DownloadEndpoint();
    const std::wstring url = endpoint->MakeUrl(L"/" + name);
    // Checked on the finished address, before a request object exists.
    if (!IsHttpsAddress(url)) {
        Refuse("Update packages are only fetched over HTTPS.");
    }
    auto request = Engine::Net::HttpWebRequest::Create(url);
    request->SetUserAgent(L"Lumivale Client Application");
    request->SetExtraCaFile(Interop::LoadTransportSettings().CaFile);
    request->SetTimeout(kDownloadTimeout);
    LimitedSink sink(limit);
    request->GetResponse(sink);
    return std::move(sink.Bytes());
}

void CheckSignature(const std::string& package, const std::string& signature,
                    const UpdatePolicy& policy) {
    // DecodeHexKey gives an empty key for malformed hex. VerifySignature would fail on it too, but
    // the user would then read of a mismatch instead of a missing key.
    if (policy.PublicKey.empty()) {
        Refuse("No key for update packages is built into this program.");
    }
    if (!VerifySignature(package, signature, policy.PublicKey)) {
        Refuse("The update package's signature does not match.");
    }
}

// Refuses a package whose own version is missing or not newer than the installed version.
void CheckNewer(const std::string& package) {
    // Both callers run CheckSignature first, so the version line read here is part of the signed
    // bytes. Calling this earlier would trust a version that anyone could have written.
    const std::optional<core::version_numbers> offered = SignedPackageVersion(package);
    if (!offered) {
        Refuse("The update package does not name its version.");
    }
    // An equal version is refused too, so installing the same package again is not possible this
    // way.
    if (!(*offered > GetInstalledVersion())) {
        Refuse("The update package is not newer than the installed version.");
    }
}

// Closes its descriptor when the scope ends, also when Refuse throws. It accepts the -1 of a
// failed open, which callers test through get() afterwards; copying is deleted because two owners
// would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// One write may take only part of the bytes, so the loop goes on from where it stopped. A result
// of 0 counts as failure, as the loop would otherwise spin without progress.
void WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            Refuse("Cannot write the update package.");
        }
        done += static_cast<std::size_t>(written);
    }
}

void WriteNewFile(const std::filesystem::path& file, const std::string& bytes, mode_t mode) {
    // O_EXCL makes the call fail when the name exists already, even as a symbolic link, so no
    // other file is overwritten. The mode is given at creation, so the file does not exist with
    // wider rights even for a moment.
    const FileDescriptor fd(
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.get() < 0) {
        Refuse("Cannot write the update package.");
    }
    WriteAll(fd.get(), bytes);
    // On disk before anything checks or runs it: after a crash or a power loss the installer
    // never finds a file whose name exists but whose bytes were not written. No test can tell a
    // flushed file from one still in the page cache; the flush stays on purpose.
    if (::fsync(fd.get()) != 0) {
        Refuse("Cannot write the update package.");
    }
}

// Reads a regular file of the user's that nobody else may write, through the open descriptor.
std::string ReadOwnFile(int fd, std::size_t limit, const char* what) {
    struct stat info {};
    // Asked of the descriptor and not the path, so the answer holds for the same file that is read
    // here and later started. Mode 0755 passes, 0775 is refused for its group write bit, and a
    // file owned by another user, root included, is refused as well.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        Refuse(std::string("The update ") + what + " is not a private file.");
    }
    // Tested before the buffer is allocated, so a huge file costs no memory.
    if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > limit) {
        Refuse(std::string("The update ") + what + " is larger than allowed.");
    }
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        // pread leaves the descriptor's offset untouched, so the duplicate made in
        // StartFromDescriptor, which shares that offset, still stands at the start of the file.
        const ssize_t got =
            ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A result of 0 means the file became shorter after fstat; it is refused rather than
        // checked with zero bytes at its end.
        if (got <= 0) {
            Refuse(std::string("Cannot read the update ") + what + ".");
        }
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

int OpenNoFollow(const std::filesystem::path& file) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe;
    // ReadOwnFile then refuses it as not a regular file. O_NOFOLLOW looks only at the last part of
    // the path, so linked parent folders still work.
    return ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

// Starts the program held by the descriptor; returns 0 or the exec failure's errno.
int StartFromDescriptor(int fd, const std::string& name) {
    // A copy that can be modified, as argv asks for char*. It is made before the fork because
    // allocating memory is not allowed in the child of a program with threads.
    std::string argument = name;
    char* argv[] = {argument.data(), nullptr};
    int status_pipe[2];
    // With O_CLOEXEC a successful exec closes the installer's write end without a byte sent, which
    // the parent reads as end of file. A failed exec leaves it open for the errno.
    if (::pipe2(status_pipe, O_CLOEXEC) != 0) {
        return errno;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(status_pipe[0]);
        ::close(status_pipe[1]);
        return error;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        if (::fork() == 0) {
            // If dup fails, its errno takes the same way back through the pipe as that of a failed
            // exec.
            const int program = ::dup(fd);  // without close-on-exec, so scripts can read it
            if (program >= 0) {
                ::fexecve(program, argv, environ);
            }
            // Saved at once, since the write below may change errno.
            const int error = errno;
            (void)!::write(status_pipe[1], &error, sizeof error);
            ::_exit(127);
        }
        ::_exit(0);
    }
    ::close(status_pipe[1]);
    int status = 0;
    // Collects only the short-lived child, which exits right after its own fork, so this does not
    // wait for the installer to finish.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got = 0;
    // Waits until the installer has been executed or has failed. The parent's own write end had to
    // be closed first, or this read would never see the end of the pipe.
    while ((got = ::read(status_pipe[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(status_pipe[0]);
    // Only a complete int is an error number; end of file gives 0.
    return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

// Decides whether StartUpdatePackage may delete the package's folder. A package started from the
// user's own downloads folder must not take that folder with it, so name, owner and the exact mode
// 0700 that mkdtemp sets all have to fit. lstat makes a symbolic link to a folder fail the test.
bool IsOwnDownloadFolder(const std::filesystem::path& folder) {
    struct stat info {};
    return folder.filename().string().rfind(kFolderPrefix, 0) == 0 &&
           ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
}

void RemoveFolder(const std::filesystem::path& folder) {
    std::error_code ignored;
    // The overload with an error code does not throw for file system errors, so the exception
    // being handled in DownloadUpdatePackage is the one the caller gets.
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace

UpdatePolicy GetUpdatePolicy() {
    std::lock_guard<std::mutex> guard(GetPolicySlot().lock);
    // Returns a copy made under the lock, so a caller checks its whole package against one policy
    // even if SetUpdatePolicy runs meanwhile.
    return GetPolicySlot().policy;
}

void SetUpdatePolicy(UpdatePolicy policy) {
    std::lock_guard<std::mutex> guard(GetPolicySlot().lock);
    GetPolicySlot().policy = std::move(policy);
}

core::version_numbers GetInstalledVersion() {
    const auto source = GetUpdatePolicy().InstalledVersion;
    // Called on the copy, after the lock is released, so the function may itself read or set the
    // policy without a deadlock. No function and no result are treated alike.
    const std::optional<core::version_numbers> installed = source ? source() : std::nullopt;
    if (!installed) {
        Refuse("The installed version is not known.");
    }
    return *installed;
}

// Turns 64 hex digits in either case into 32 bytes: "0A" gives 10, "fF" gives 255. A wrong length
// or digit gives an empty string, not a partial key.
std::string DecodeHexKey(const std::string& hex) {
    if (hex.size() != 64) {
        return {};
    }
    std::string key;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9') {
                return c - '0';
            }
            if (c >= 'a' && c <= 'f') {
                return c - 'a' + 10;
            }
            return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        };
        const int high = digit(hex[i]);
        const int low = digit(hex[i + 1]);
        if (high < 0 || low < 0) {
            return {};
        }
        key += static_cast<char>(high * 16 + low);
    }
    return key;
}

bool VerifySignature(const std::string& data, const std::string& signature,
                     const std::string& public_key) {
    if (signature.size() != kSignatureSize || public_key.size() != 32) {
        return false;
    }
    // Ed25519 does its own hashing, so the digest argument below is null and all the data goes
    // through one EVP_DigestVerify call. Its result can be 0 or negative on failure, hence the
    // comparison with 1. A failed allocation leaves a null pointer and gives false.
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(public_key.data()),
                                    public_key.size()),
        &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
    return key && context &&
           EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(), reinterpret_cast<const unsigned char*>(data.data()),
                            data.size()) == 1;
}

std::optional<core::version_numbers> SignedPackageVersion(const std::string& package) {
    static constexpr std::string_view prefix = "# lumivale-update-version: ";
    if (package.empty() || package.back() != '\n') {
        return std::nullopt;
    }
    const std::size_t end = package.size() - 1;
    // For a package that is a single newline, end - 1 would wrap and rfind would find that same
    // newline; start would then lie past end and the line length would wrap too.
    const std::size_t before = end == 0 ? std::string::npos : package.rfind('\n', end - 1);
    const std::size_t start = before == std::string::npos ? 0 : before + 1;
    const std::string_view line(package.data() + start, end - start);
    if (line.size() <= prefix.size() || line.substr(0, prefix.size()) != prefix) {
        return std::nullopt;
    }
    const std::string_view text = line.substr(prefix.size());
    if (std::count(text.begin(), text.end(), '.') != 3 ||
        text.find_first_not_of("0123456789.") != std::string_view::npos) {
        return std::nullopt;
    }
    try {
        return core::parse_version(std::string(text));
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

std::wstring DownloadUpdatePackage(const std::wstring& name,
                                   const std::function<void(const std::wstring&)>& started) {
    if (!IsSafePathElement(name, L".sig")) {
        Refuse("The update package name is not a file name.");
    }
    const UpdatePolicy policy = GetUpdatePolicy();
    // No separator is added here, so the temporary directory must already end in one. mkdtemp then
    // replaces the X characters in place, which is why the string is not const.
    std::string pattern = core::wide_to_utf8(core::get_temp_directory()) + kFolderPrefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        Refuse("Cannot create a folder for the update package.");
    }
    const std::filesystem::path folder(pattern);
    const std::filesystem::path file = folder / core::to_path(name);
    try {
        // The path is handed over before the file exists. An exception from the callback lands in
        // the handler below and removes the folder like any other failure.
        if (started) {
            started(core::from_path(file));
        }
        const std::string package = Fetch(name, policy.MaxPackageSize);
        const std::string signature = Fetch(name + L".sig", kMaxSignatureFile);
        // Both checks run on the bytes in memory, so a refused package is not written to disk at
        // all.
        CheckSignature(package, signature, policy);
        CheckNewer(package);
        // 0700 lets the package be executed, and neither mode gives write access to others, which
        // ReadOwnFile insists on when the package is started.
        WriteNewFile(file, package, 0700);
        WriteNewFile(core::to_path(core::from_path(file) + L".sig"), signature, 0600);
    } catch (...) {
        RemoveFolder(folder);
        throw;
    }
    return core::from_path(file);
}

void StartUpdatePackage(const std::wstring& path) {
    if (path.empty()) {
        Refuse("No update package was given.");
    }
    const std::filesystem::path file = core::to_path(path);
    const UpdatePolicy policy = GetUpdatePolicy();
    // Opened once and used for the check and the start alike, so the bytes that were verified and
    // the program that runs come from the same file, whatever the path names by then.
    const FileDescriptor package(OpenNoFollow(file));
    const FileDescriptor signature(OpenNoFollow(core::to_path(path + L".sig")));
    if (package.get() < 0 || signature.get() < 0) {
        Refuse("Cannot open the update package.");
    }
    const std::string bytes = ReadOwnFile(package.get(), policy.MaxPackageSize, "package");
    // Repeated although a download was checked already, because the path comes from the caller and
    // time may have passed since.
    CheckSignature(bytes, ReadOwnFile(signature.get(), kMaxSignatureFile, "signature"), policy);
    CheckNewer(bytes);
    const int error = StartFromDescriptor(package.get(), file.filename().string());
    // Done whether or not the start worked. The installer runs from its descriptor, so removing
    // the names does not disturb it; after a failed start a new download is needed.
    if (IsOwnDownloadFolder(file.parent_path())) {
        RemoveFolder(file.parent_path());
    }
    if (error != 0) {
        throw core::win32_exception("Cannot create a child process.",
                                    static_cast<std::uint32_t>(error));
    }
}

}  // namespace Logic
