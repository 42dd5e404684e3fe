#pragma once
// Failure modes of the test service: a fault matches requests by path prefix and method, and makes
// the server answer them wrongly (stall, HTTP status, broken, incomplete or oversized body,
// redirect, cut connection, a reply trickled out or paused after its first bytes, a description
// of a photo not asked about); one may be narrowed to the requests whose body holds a text.
// FaultBook owns the armed faults; all members are thread-safe and never throw except on
// allocation failure.
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumivale::service {

enum class FaultKind {
    stall,          // hold the reply back until `stall` passed, release_stalls() or stop
    status,         // answer with `status` (403, 500, ...) and a short text body
    malformed_xml,  // 200 with a body that is not well-formed XML
    invalid_utf8,   // 200 with XML whose text holds bytes that are not UTF-8
    oversize_body,  // 200 with a body of `size` bytes
    redirect,       // `status` (302 unless set otherwise) to `location`
    drop_mid_body,  // announce a body, send half of it, close the connection
    empty_body,     // 200 with no body at all
    canned,         // `status` with `body` as given (a hand-written reply)
    lost_reply,     // carry the request out, then cut the connection halfway through the answer
    missing_uid,    // carry the request out, then drop the `uid` of the answer's first `media`
    trickle,        // carry the request out, then send the answer `piece` bytes every `every`
    paused,         // carry the request out, send the answer's first `piece` bytes, the rest after
                    // `every` (a service that makes a long answer in parts)
    stray_media,    // carry the request out, then add a photo nobody asked about to the answer
};

struct Fault {
    FaultKind kind = FaultKind::status;
    std::string path;    // applies to request paths starting with this; empty: every path
    std::string method;  // "GET", "POST", "PUT"; empty: every method
    // Applies only to requests whose body holds this text (`uid="ann@example.org"`: the photo
    // list of that one owner); empty: any body.
    std::string body_contains;
    int times = -1;  // number of requests it applies to; -1: until cleared
    int status = 500;
    std::string location;
    std::size_t size = 8 * 1024 * 1024;
    std::chrono::milliseconds stall{0};     // 0: until released or stopped
    std::string body;                       // the body of a canned reply
    std::size_t piece = 1024;               // a trickled answer's piece
    std::chrono::milliseconds every{2000};  // and the time between two of its pieces
    std::string content_type = "text/xml; charset=utf-8";
};

// The fault that makes one owner's photo list bad, from "OWNER=WAY": WAY is status (HTTP 500),
// malformed (not well-formed XML), no-uid (its first photo without `uid`), oversize (a body of
// 512 MiB and one byte, refused before it is read), cut (cut off halfway, at every request),
// trickle (256 bytes every 2 s) or stray (the descriptions of its photos name one more, which
// nobody asked about; matched by the owner's address in the photo ids). Throws
// std::invalid_argument for any other text.
Fault owner_list_fault(const std::string& spec);

// Removes the `uid` attribute of the first `media` element of an answer, if it has one.
void drop_first_media_uid(std::string& body);

class FaultBook {
public:
    void add(Fault fault);
    void clear();
    // The first armed fault matching the request, consuming one of its uses.
    std::optional<Fault> take(const std::string& method, const std::string& path,
                              const std::string& body = {});

private:
    std::mutex mutex_;
    std::vector<Fault> faults_;
};

}  // namespace lumivale::service
