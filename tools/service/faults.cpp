/*
 * Describes, stores and hands out faults. owner_list_fault translates a short text into a Fault
 * that singles out one owner's requests, FaultBook keeps armed faults in the order they were
 * added, and take picks the one for a request. drop_first_media_uid edits a finished answer and
 * needs no book. One mutex guards the list in each FaultBook method.
 */
#include "tools/service/faults.h"

#include <stdexcept>

namespace lumivale::service {

Fault owner_list_fault(const std::string& spec) {
    // Splitting at the last '=' lets the owner contain one: "a=b=cut" means owner "a=b" and way
    // "cut".
    const std::size_t equals = spec.rfind('=');
    if (equals == std::string::npos || equals == 0) {
        throw std::invalid_argument("a bad list is given as OWNER=WAY: " + spec);
    }
    const std::string way = spec.substr(equals + 1);
    Fault fault;
    fault.path = "/lumivale/getusermedia";
    // The quotes on both sides force a whole match, so owner "ann" does not also hit "anna".
    // Fields not set here keep their defaults, among them times = -1, which leaves the fault armed
    // until cleared.
    fault.body_contains = "uid=\"" + spec.substr(0, equals) + "\"";
    if (way == "status") {
        fault.kind = FaultKind::status;
    } else if (way == "malformed") {
        fault.kind = FaultKind::malformed_xml;
    } else if (way == "no-uid") {
        fault.kind = FaultKind::missing_uid;
    } else if (way == "oversize") {
        fault.kind = FaultKind::oversize_body;
        // Announced past the longest reply the client streams (512 MiB), so that it is refused
        // before any of its body is read.
        fault.size = 512U * 1024U * 1024U + 1U;
    } else if (way == "cut") {
        fault.kind = FaultKind::drop_mid_body;
        fault.size = 64U * 1024U;
    } else if (way == "trickle") {
        fault.kind = FaultKind::trickle;
        fault.piece = 256;  // a short list too takes a while
    } else if (way == "stray") {
        fault.kind = FaultKind::stray_media;
        fault.path = "/lumivale/xml/1.0/getdescription";
        fault.body_contains = "guid=\"/" + spec.substr(0, equals) + "/";
    } else {
        throw std::invalid_argument(
            "a bad list is status, malformed, no-uid, oversize, cut, trickle or stray: " + way);
    }
    return fault;
}

void drop_first_media_uid(std::string& body) {
    const std::size_t media = body.find("<lv:media ");
    const std::size_t end = media == std::string::npos ? media : body.find('>', media);
    // The leading space keeps `guid="` from matching. A missing part passes npos down this chain,
    // and a uid found beyond `end` belongs to a later element.
    const std::size_t uid = end == std::string::npos ? end : body.find(" uid=\"", media);
    if (uid == std::string::npos || uid > end) {
        return;
    }
    const std::size_t close = body.find('"', uid + 6);
    body.erase(uid, close + 1 - uid);
}

void FaultBook::add(Fault fault) {
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
}

void FaultBook::clear() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::optional<Fault> FaultBook::take(const std::string& method, const std::string& path,
                                     const std::string& body) {
    // Held over both search and countdown, so two requests at once cannot both use up a fault's
    // last turn.
    std::lock_guard lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (!it->method.empty() && it->method != method) {
            continue;
        }
        if (path.compare(0, it->path.size(), it->path) != 0) {
            continue;
        }
        if (!it->body_contains.empty() && body.find(it->body_contains) == std::string::npos) {
            continue;
        }
        // Copied first, because erase destroys the element. A count of 2 drops to 1 and stays
        // armed, 1 drops to 0 and is removed, and a negative count is not changed.
        Fault found = *it;
        if (it->times > 0 && --it->times == 0) {
            faults_.erase(it);
        }
        return found;
    }
    return std::nullopt;
}

}  // namespace lumivale::service
