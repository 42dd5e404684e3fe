#pragma once
// One exchange with the service, in the steps every operation shares: send the document (POST)
// or nothing (GET) to the service endpoint with the header "Authorization" when the operation is
// authorized, then parse the whole reply text with the operation's handler, or (SendParsed, for
// the long replies) parse it as it arrives. Runs on the caller's
// thread; no state. Transport failures pass out as core::network_exception/http_exception; a
// reply that is not well-formed, or a handler's non-core failure, becomes core::xml_exception.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "core/xml/expat_parser.h"

namespace Interop {

enum class Method { Post, Get };

// How an operation reaches the service.
struct Operation {
    const wchar_t* path;  // appended to the service endpoint's base
    Method method;
    bool authorized;  // sends "Authorization: Basic <token>"
};

using HeaderMap = std::map<std::wstring, std::wstring>;

// The header map of an operation: "Authorization" -> "Basic " + token when authorized, else empty.
HeaderMap MakeHeaders(const Operation& operation, const std::wstring& token);

// Sends the document (ignored for GET) and returns the reply's UTF-8 bytes (empty when the reply
// is not UTF-8).
std::string Send(const Operation& operation, const std::wstring& token,
                 const std::wstring& document);
// The same with the document given as its UTF-8 bytes.
std::string SendBytes(const Operation& operation, const std::wstring& token,
                      const std::vector<char>& document);

// Parses the whole reply (UTF-8) with the handler.
void ParseReply(const std::string& reply, core::xml_content_handler& handler);

class KeptReplyFile;

// The longest reply SendParsed reads: none of it is held, its parts pass through the reader as
// they arrive, so its bound is one of time. Far past the largest listing a sign-in takes in.
constexpr std::size_t kMaxStreamedReplyBytes = 512U * 1024U * 1024U;

// Sends the document (ignored for GET) and parses the reply with the handler as its bytes arrive,
// writing them to `kept` too when given (committed once the whole reply was read). A reply that
// is not UTF-8 or not well-formed fails as ParseReply fails; one longer than `longest` bytes
// (announced so, or counted as it arrives) is refused (ReplyRefusedException) as soon as it is
// known to be.
void SendParsed(const Operation& operation, const std::wstring& token, std::vector<char> document,
                core::xml_content_handler& handler, KeptReplyFile* kept = nullptr,
                std::size_t longest = kMaxStreamedReplyBytes);

// Fetches an absolute URL into a local file, and sends a local file to an absolute URL, through
// the transfer endpoint (no caller headers).
void FetchFile(const std::wstring& url, const std::wstring& local_path);
void StoreFile(const std::wstring& url, const std::wstring& local_path);

}  // namespace Interop
