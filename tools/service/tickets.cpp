/*
 * Holds each ticket in three maps at once: by id, by expiry and by media. The id entry keeps
 * iterators to its two partners, so drop can remove all three together without a search.
 */
#include "tools/service/tickets.h"

#include <utility>

namespace lumivale::service {

void TicketTable::add(const std::string& id, TicketInfo ticket, Clock::duration lifetime,
                      Clock::time_point now) {
    // Makes room for one: with a bound of 3 and 3 held, it keeps 2. The test stops 0 - 1 from
    // wrapping.
    sweep(now, bound_ > 0 ? bound_ - 1 : 0);
    if (bound_ == 0 || by_id_.count(id) > 0) {
        return;
    }
    const auto expiry = by_expiry_.emplace(now + lifetime, id);
    const auto of_media = by_media_.emplace(ticket.guid, id);
    by_id_.emplace(id, Entry{std::move(ticket), expiry, of_media});
}

std::optional<TicketInfo> TicketTable::use(const std::string& id, bool upload,
                                           Clock::time_point now) {
    const auto found = by_id_.find(id);
    // Asking in the wrong direction leaves the ticket usable.
    if (found == by_id_.end() || found->second.info.upload != upload) {
        return std::nullopt;
    }
    if (found->second.expiry->first <= now) {
        drop(found);
        return std::nullopt;
    }
    TicketInfo ticket = found->second.info;
    if (!upload) {
        drop(found);
    }
    return ticket;
}

void TicketTable::drop_media(const std::string& guid) {
    auto [first, last] = by_media_.equal_range(guid);
    while (first != last) {
        // Steps on before dropping, because drop erases the node `first` stood on.
        const auto entry = by_id_.find((first++)->second);
        if (entry != by_id_.end()) {
            drop(entry);
        }
    }
}

void TicketTable::drop(ById::iterator entry) {
    by_expiry_.erase(entry->second.expiry);
    by_media_.erase(entry->second.of_media);
    by_id_.erase(entry);
}

void TicketTable::sweep(Clock::time_point now, std::size_t keep) {
    while (!by_expiry_.empty() && (by_expiry_.begin()->first <= now || by_id_.size() > keep)) {
        drop(by_id_.find(by_expiry_.begin()->second));
    }
}

}  // namespace lumivale::service
