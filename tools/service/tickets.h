#pragma once
// The transfer tickets the test service grants: each lets one file (its kind) of one media be
// fetched (a download ticket) or sent (an upload ticket) at "/storage/<id>" until it expires. A
// download ticket serves one download, as the programs fetch every file with a ticket of its own;
// an upload ticket serves every send until it expires, as a retried upload sends again to the
// reservation it was given. The table holds at most its bound: past it, the tickets that expire
// first go, so a program that asks for tickets it never uses costs the service a bounded amount.
// Plain data of the service's State, reached under its lock; not thread-safe by itself. Nothing
// throws but for memory exhaustion.
#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace lumivale::service {

struct TicketInfo {
    std::string guid;
    std::string kind;
    bool upload = false;
};

// The minutes a ticket is granted for unless the request asks for others (the programs ask for
// 10).
inline constexpr int kGrantedTicketMinutes = 10;

class TicketTable {
public:
    using Clock = std::chrono::steady_clock;
    // Far past the tickets a program holds unused at once (it uses each as soon as it is
    // granted), and a few MB at most.
    static constexpr std::size_t kDefaultBound = 50000;

    explicit TicketTable(std::size_t bound = kDefaultBound) : bound_(bound) {}

    // Adds the ticket under `id` (new), valid for `lifetime` from `now`; expired tickets go, and
    // past the bound those that expire first.
    void add(const std::string& id, TicketInfo ticket, Clock::duration lifetime,
             Clock::time_point now = Clock::now());
    // The ticket `id` for a transfer in that direction at `now`; nothing when it is unknown,
    // expired, already used for a download, or for the other direction. A download ticket is used
    // up by it.
    std::optional<TicketInfo> use(const std::string& id, bool upload,
                                  Clock::time_point now = Clock::now());
    // Drops every ticket of the media.
    void drop_media(const std::string& guid);
    std::size_t size() const { return by_id_.size(); }
    std::size_t bound() const { return bound_; }

private:
    using Expiry = std::multimap<Clock::time_point, std::string>;
    using OfMedia = std::multimap<std::string, std::string>;
    struct Entry {
        TicketInfo info;
        Expiry::iterator expiry;
        OfMedia::iterator of_media;
    };
    using ById = std::map<std::string, Entry>;

    void drop(ById::iterator entry);
    // Drops the tickets expired at `now`, then those that expire first while more than `keep`
    // are held.
    void sweep(Clock::time_point now, std::size_t keep);

    std::size_t bound_;
    ById by_id_;
    Expiry by_expiry_;
    OfMedia by_media_;
};

}  // namespace lumivale::service
