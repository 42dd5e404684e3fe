/*
 * Turns each transfer into one HTTP request and hands the reply back as text, as bytes or through
 * a sink. MakeRequest checks the address and sets what all requests share; MakeCall builds on it
 * for protocol calls and downloads, while uploads use MakeRequest alone. A download passes through
 * a TemporaryFileSink: Begin opens the temporary file, Write fills it, and DoGetFile must then
 * call Commit, or the sink deletes the file when it is destroyed. The server's own fields are set
 * in the constructor and only read afterwards.
 */
#include "interop/network_server.h"

#include "interop/file_bytes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/exceptions.h"
#include "core/log/logger.h"
#include "core/process.h"
#include "core/text.h"
#include "engine/net/http_web_request.h"
#include "engine/net/uri.h"
#include "interop/file_bytes.h"

namespace Interop {

namespace {

constexpr const wchar_t* kUserAgent = L"Lumivale Client Application";
constexpr std::uint64_t kMaxUploadSize = 2147483648ULL;

[[noreturn]] void ThrowFileError(const std::wstring& text) {
    throw core::invalid_operation_exception(core::wide_to_utf8(text));
}

// Names a refused address: storage URLs carry their grant in the query, and an address may carry
// a user name and password, so neither is written into the text.
std::wstring NotHttpsText(const std::wstring& url) {
    return L"The address '" + Engine::Net::ShownAddress(url) +
           L"' is not an https address: nothing is sent to it over an unprotected connection.";
}

}  // namespace

// An empty result means the base address is accepted, which holds for any address when https_only_
// is off. An address that Uri cannot parse is reported as text here, while MakeRequest lets the
// exception pass.
std::wstring NetworkServer::RefusedBaseAddress() const {
    if (!https_only_) {
        return {};
    }
    try {
        if (Engine::Net::Uri(GetBaseUrl()).GetSchemeValue() == Engine::Net::UriScheme::Https) {
            return {};
        }
    } catch (const core::http_exception&) {
        return L"The address '" + Engine::Net::ShownAddress(GetBaseUrl()) +
               L"' cannot be read as an address: nothing is sent to it.";
    }
    return NotHttpsText(GetBaseUrl());
}

std::shared_ptr<Engine::Net::HttpWebRequest> NetworkServer::MakeRequest(
    const std::wstring& url) const {
    if (https_only_ && Engine::Net::Uri(url).GetSchemeValue() != Engine::Net::UriScheme::Https) {
        throw core::not_supported_exception(core::wide_to_utf8(NotHttpsText(url)));
    }
    auto request = Engine::Net::HttpWebRequest::Create(url);
    request->SetUserAgent(kUserAgent);
    request->SetExtraCaFile(ca_file_);
    request->SetDeadline(call_deadline_ms_);
    return request;
}

std::shared_ptr<Engine::Net::HttpWebRequest> NetworkServer::MakeCall(
    const std::wstring& url, Engine::Net::HttpMethod method, const ServerHeaders& headers) const {
    auto request = MakeRequest(url);
    request->SetMethod(method);
    for (const auto& [name, value] : headers) {
        request->AddHeader(name, value);
    }
    request->SetTimeout(call_timeout_ms_);
    return request;
}

namespace {

// The reply's bytes, or nothing when they are not UTF-8.
std::string ReplyBytes(Engine::Net::HttpWebRequest& request) {
    // The response stays in a local because begin and end point into its body. An empty result can
    // mean an empty reply or one that is not UTF-8.
    const auto response = request.GetResponse();
    const char* begin = response->GetBody();
    const char* end = begin + response->GetLength();
    return core::is_utf8(begin, end) ? std::string(begin, end) : std::string();
}

// Receives a download of at most max_length bytes into a new file beside the target; Commit moves
// it into place. A sink that is not committed removes its file, so an interrupted or refused
// download leaves nothing behind; the file is held (flock) from its creation until it is in
// place, so that a clean-up of abandoned files (RemoveUnheldFile) leaves it while it is written.
class TemporaryFileSink : public Engine::Net::IReplySink {
public:
    TemporaryFileSink(const std::wstring& local_path, std::uint64_t max_length)
        : local_path_(local_path), target_(core::to_path(local_path)), max_length_(max_length) {}
    TemporaryFileSink(const TemporaryFileSink&) = delete;
    TemporaryFileSink& operator=(const TemporaryFileSink&) = delete;

    // After a successful Commit both fields are already reset, so nothing happens here. Otherwise
    // an open file is closed and removed; a failed removal is ignored, since a destructor must not
    // throw.
    ~TemporaryFileSink() override {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!temporary_.empty()) {
            std::error_code ignored;
            std::filesystem::remove(temporary_, ignored);
        }
    }

    void Begin(std::int64_t announced_length) override {
        // Refuses early, before a file is made, when the announced length is already too much. A
        // length of 0 or below decides nothing here; Write still counts the real bytes.
        if (announced_length > 0 && static_cast<std::uint64_t>(announced_length) > max_length_) {
            ThrowTooLong();
        }
        std::error_code ignored;
        if (target_.filename().empty() || std::filesystem::is_directory(target_, ignored)) {
            ThrowFileError(L"Unable to open file '" + local_path_ + L"' for writing.");
        }
        // Named after the target when that leaves the name short enough for any file system.
        std::wstring name = core::from_path(target_.filename());
        // A target 'a.jpg' gives '.a.jpg.', the guid and '.part'; a name over 160 characters is
        // dropped, leaving '.', the guid and '.part'. The guid keeps two downloads to one target
        // apart.
        name = L"." + (name.size() > 160 ? std::wstring() : name + L".") +
               core::guid_to_string(core::create_guid()) + L".part";
        const std::filesystem::path temporary = target_.parent_path() / core::to_path(name);
        // O_EXCL makes the open fail when the name exists, so no other file is written over. Mode
        // 0600 limits the file to its owner, and the rename in Commit keeps that mode on the
        // target.
        fd_ = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            ThrowFileError(L"Unable to open file '" + local_path_ + L"' for writing.");
        }
        ::flock(fd_, LOCK_EX | LOCK_NB);
        // Recorded only after the open succeeded, so the destructor does not remove a file this
        // sink did not create.
        temporary_ = temporary;
    }

    void Write(const char* data, std::size_t size) override {
        // written_ stays at or below max_length_, so the subtraction cannot wrap, where written_ +
        // size could. With a limit of 10 and 8 bytes written, 2 more pass and 3 are refused before
        // any of them is written.
        if (size > max_length_ - written_) {
            ThrowTooLong();
        }
        written_ += size;
        while (size > 0) {
            const ssize_t written = ::write(fd_, data, size);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                ThrowWriteError();
            }
            data += written;
            size -= static_cast<std::size_t>(written);
        }
    }

    void Commit() {
        // Without an earlier Begin there is no file yet; this makes an empty one, so the target
        // still appears.
        if (fd_ < 0) {
            Begin(0);
        }
        // Flushed before the rename, so that after a crash the target's name does not stand for
        // data that had not reached the disk.
        if (::fsync(fd_) != 0) {
            ThrowWriteError();
        }
        // Still held while it takes the target's name: released only once it is in place.
        std::error_code error;
        std::filesystem::rename(temporary_, target_, error);
        if (error) {
            ThrowWriteError();
        }
        temporary_.clear();
        // fd_ is cleared before the close, so the destructor cannot close the same number again,
        // which another thread may have been given by then.
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0) {
            ThrowWriteError();
        }
    }

private:
    [[noreturn]] void ThrowWriteError() const {
        ThrowFileError(L"Unable to write the file: '" + local_path_ + L"'.");
    }
    [[noreturn]] void ThrowTooLong() const {
        throw core::http_exception("The download is larger than the limit of " +
                                       std::to_string(max_length_) + " bytes; nothing was kept.",
                                   0);
    }

    std::wstring local_path_;
    std::filesystem::path target_;
    std::uint64_t max_length_;
    std::uint64_t written_ = 0;
    std::filesystem::path temporary_;
    int fd_ = -1;
};

// The reply of an upload is not kept.
class DiscardSink : public Engine::Net::IReplySink {
public:
    void Begin(std::int64_t /*announced_length*/) override {}
    void Write(const char* /*data*/, std::size_t /*size*/) override {}
};

// The whole file, read at once; files of 2 GiB or more are refused.
std::vector<char> ReadWholeFile(const std::wstring& local_path) {
    std::vector<char> bytes;
    // ThrowFileError does not return, so the cases do not run into each other; Changed leaves the
    // switch for the last throw. NotSized covers a file over the limit as well as one that is not
    // regular.
    switch (ReadFileBytes(core::to_path(local_path), kMaxUploadSize - 1, bytes)) {
        case FileBytes::Read:
            return bytes;
        case FileBytes::NotOpened:
            ThrowFileError(L"Unable to open file '" + local_path + L"' for reading.");
        case FileBytes::NotSized:
            ThrowFileError(L"Unable to get the file size: '" + local_path + L"'.");
        case FileBytes::Unreadable:
            ThrowFileError(L"Unable to read the file: '" + local_path + L"'.");
        case FileBytes::Changed:
            break;
    }
    ThrowFileError(L"Unable to read the file. File size has changed: '" + local_path + L"'.");
}

}  // namespace

NetworkServer::NetworkServer(std::wstring base_url, std::wstring ca_file,
                             std::int32_t call_timeout_ms, std::int32_t call_deadline_ms,
                             bool https_only, std::int32_t streamed_wait_ms)
    : Server(std::move(base_url)),
      https_only_(https_only),
      ca_file_(std::move(ca_file)),
      call_timeout_ms_(call_timeout_ms > 0 ? call_timeout_ms : DefaultCallTimeoutMs),
      call_deadline_ms_(call_deadline_ms > 0 ? call_deadline_ms : DefaultCallDeadlineMs),
      streamed_wait_ms_(streamed_wait_ms > 0 ? streamed_wait_ms : StreamedWaitMs) {}

std::wstring NetworkServer::DoPost(const std::wstring& path, const std::vector<char>& body,
                                   const ServerHeaders& headers) {
    return core::utf8_to_wide(DoPostUtf8(path, body, headers));
}

std::wstring NetworkServer::DoGet(const std::wstring& path, const ServerHeaders& headers) {
    return core::utf8_to_wide(DoGetUtf8(path, headers));
}

std::string NetworkServer::DoPostUtf8(const std::wstring& path, const std::vector<char>& body,
                                      const ServerHeaders& headers) {
    auto request = MakeCall(MakeUrl(path), Engine::Net::HttpMethod::Post, headers);
    request->SetBody(body);
    return ReplyBytes(*request);
}

std::string NetworkServer::DoGetUtf8(const std::wstring& path, const ServerHeaders& headers) {
    auto request = MakeCall(MakeUrl(path), Engine::Net::HttpMethod::Get, headers);
    return ReplyBytes(*request);
}

// The reply goes to the sink as it comes, without the UTF-8 check of ReplyBytes, so the sink has
// to judge the bytes itself.
void NetworkServer::DoPostInto(const std::wstring& path, std::vector<char> body,
                               const ServerHeaders& headers, Engine::Net::IReplySink& sink) {
    auto request = MakeCall(MakeUrl(path), Engine::Net::HttpMethod::Post, headers);
    request->SetReplyWaitTimeout(streamed_wait_ms_);
    request->SetBody(std::move(body));
    request->GetResponse(sink);
}

void NetworkServer::DoGetInto(const std::wstring& path, const ServerHeaders& headers,
                              Engine::Net::IReplySink& sink) {
    auto request = MakeCall(MakeUrl(path), Engine::Net::HttpMethod::Get, headers);
    request->SetReplyWaitTimeout(streamed_wait_ms_);
    request->GetResponse(sink);
}

void NetworkServer::DoGetFile(const std::wstring& url, const std::wstring& local_path,
                              const ServerHeaders& headers) {
    try {
        auto request = MakeCall(MakeUrl(url), Engine::Net::HttpMethod::Get, headers);
        TemporaryFileSink sink(local_path, MaxDownloadLength);
        request->GetResponse(sink);
        // Reached only when GetResponse returned without throwing. On an exception the sink is
        // destroyed before the handler below runs, so the temporary file is dealt with by the time
        // the failure is logged.
        sink.Commit();
    } catch (const core::core_exception& e) {
        core::log::write(1, L"We've got an error during the HTTP GET operation. URL:" +
                                Engine::Net::ShownAddress(url) + L"; LOCAL:" + local_path +
                                L"; Error:" + core::utf8_to_wide(std::string(e.what())));
        throw;
    }
}

void NetworkServer::DoPutFile(const std::wstring& url, const std::wstring& local_path,
                              const ServerHeaders& /*headers*/) {
    // Read before the request is built, so a missing or oversized file fails before the address is
    // checked. The whole body is held in memory.
    std::vector<char> bytes = ReadWholeFile(local_path);
    auto request = MakeRequest(MakeUrl(url));
    request->SetMethod(Engine::Net::HttpMethod::Put);
    request->SetBody(std::move(bytes));
    DiscardSink sink;
    request->GetResponse(sink);
}

}  // namespace Interop
