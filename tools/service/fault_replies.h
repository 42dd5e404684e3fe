#pragma once
// The replies of the test service that are not a plain body made at once: the answers of the
// faults that need no state of the service (a status, a broken, cut or oversized body, a
// redirect, a canned text), and a reply trickled out piece by piece. Plain functions over the
// HTTP library's response, called on the handler's thread; the providers they set run on that
// thread after the handler returns and end quietly when the peer goes. Nothing throws but for
// memory exhaustion.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include <httplib.h>

#include "tools/service/faults.h"

namespace lumivale::service {

// Answers the faults that are a reply of their own (status, malformed_xml, invalid_utf8,
// oversize_body, redirect, drop_mid_body, empty_body, canned); false for any other kind.
bool answer_fault(const Fault& fault, httplib::Response& res);

// Announces a body of `announced` bytes (4096 at least), sends half of it and closes.
void cut_reply(httplib::Response& res, std::size_t announced);

// Sends `body` `piece` bytes at a time, `pause(every)` between two pieces (with `rest_at_once`,
// the first piece, then the rest after one pause); a pause that returns false (the service
// closes) ends the reply there.
void trickle_reply(httplib::Response& res, std::string body, std::size_t piece,
                   std::chrono::milliseconds every,
                   std::function<bool(std::chrono::milliseconds)> pause, bool rest_at_once = false);

// Adds to a description answer one photo that nobody asked about, before the root's end.
void add_stray_media(std::string& body);

}  // namespace lumivale::service
