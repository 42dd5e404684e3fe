/*
 * Carries out the service's rules on one in-memory State and wraps them in locked Store calls.
 * State methods call each other freely without locking; each Store method that touches the State
 * takes the mutex first, and since that mutex is not recursive, code running under it must not
 * call back into Store. Contacts are kept as one-way edges, and a status is worked out from both
 * directions on each query. Media are held once by guid and listed again under their owner or
 * gallery, so making and erasing an item must keep both places in step.
 */
#include "tools/service/store.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <random>

#include "tools/service/credentials.h"

namespace lumivale::service {
namespace {

// The day is taken in UTC, so ids don't depend on the machine's time zone. The text needs 10
// characters and its terminator, which the 16 bytes hold.
std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}

std::string random_hex(std::size_t length) {
    // Each thread seeds an engine of its own, so drawing digits needs no lock.
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        // The low four bits of a draw give 0 to 15, an index into the sixteen digits.
        out += kDigits[engine() & 15];
    }
    return out;
}

bool contains(const std::map<std::string, std::set<std::string>>& edges, const std::string& from,
              const std::string& to) {
    // Looks up with find, not operator[], so that a mere question never adds an empty set to the
    // map.
    const auto it = edges.find(from);
    return it != edges.end() && it->second.count(to) > 0;
}

}  // namespace

// Accepts exactly one '@' with text on both sides: "a@b" passes, while "@b", "a@" and "a@b@c"
// fail. The limit of 254 counts bytes, not characters.
bool valid_uid(const std::string& uid) {
    const std::size_t at = uid.find('@');
    if (uid.empty() || uid.size() > 254 || at == 0 || at == std::string::npos ||
        at + 1 == uid.size() || uid.find('@', at + 1) != std::string::npos) {
        return false;
    }
    return std::none_of(uid.begin(), uid.end(), [](char c) {
        // Without the cast, bytes from 0x80 up could be negative as plain char and fall under the
        // 0x20 test; with it, UTF-8 text passes. A '/' is refused because the uid becomes one
        // segment of a media guid.
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f || c == '/' || c == '\\' || c == '"' || c == '<' ||
               c == '>' || c == '&' || c == ':';
    });
}

bool valid_hash(const std::string& hash) {
    const auto bytes = base64_decode(hash);
    // Twenty bytes make 28 base64 characters: six full groups of three give 24, and the last two
    // bytes give 4 with padding. Both lengths are checked, so other spellings of the same bytes
    // are refused.
    return hash.size() == 28 && bytes && bytes->size() == 20;
}

std::string State::next_id() {
    // Counts up before use, so the first id is "1".
    return std::to_string(++counter);
}

bool State::authenticate(const std::string& uid, const std::string& hash) const {
    const auto it = accounts.find(uid);
    return it != accounts.end() && it->second.hash == hash;
}

// The answer depends on the side asked. If only A added B, A sees "nonauthorized" when B has an
// account and "invited" when not, while B sees A as "notinlist". Once both edges exist, both sides
// see "authorized".
std::string State::contact_status(const std::string& owner, const std::string& other) const {
    if (contains(added, owner, other)) {
        if (contains(added, other, owner)) {
            return "authorized";
        }
        return accounts.count(other) > 0 ? "nonauthorized" : "invited";
    }
    return contains(added, other, owner) ? "notinlist" : std::string();
}

std::vector<std::pair<std::string, std::string>> State::contacts_of(
    const std::string& owner) const {
    // A set merges the two directions, so a mutual friend appears once, and the result is sorted
    // by uid.
    std::set<std::string> others;
    if (const auto it = added.find(owner); it != added.end()) {
        others = it->second;
    }
    // Edges are stored only under the uid that added, so finding who added the owner means going
    // through every set.
    for (const auto& [uid, set] : added) {
        if (set.count(owner) > 0) {
            others.insert(uid);
        }
    }
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& other : others) {
        out.emplace_back(other, contact_status(owner, other));
    }
    return out;
}

std::string State::add_contact(const std::string& owner, const std::string& other) {
    if (!valid_uid(other) || other == owner) {
        return "InvalidDataFormat";
    }
    if (contains(added, owner, other)) {
        return "ContactAlreadyExists";
    }
    // The edge is stored before the account check: "ContactToUnknownUid" therefore still leaves an
    // invitation behind, which register_account looks for later.
    added[owner].insert(other);
    if (accounts.count(other) == 0) {
        return "ContactToUnknownUid";  // kept as an invitation by e-mail
    }
    // If the other side had added the owner earlier, this edge completes the pair and the event
    // says so; otherwise it is a plain friend request.
    add_event(other, owner, contains(added, other, owner) ? "YouWereAuthorized" : "YouWereAdded");
    return {};
}

std::string State::remove_contact(const std::string& owner, const std::string& other) {
    // Both directions are read before either is erased, since the choice of event depends on how
    // things stood. The other account is told only if it had added the owner; withdrawing a
    // one-sided request or invitation is silent.
    const bool mine = contains(added, owner, other);
    const bool theirs = contains(added, other, owner);
    if (!mine && !theirs) {
        return "NoSuchContact";
    }
    if (mine) {
        added[owner].erase(other);
    }
    if (theirs) {
        added[other].erase(owner);
        add_event(other, owner, "YouWereRemoved");
    }
    return {};
}

std::string State::register_account(const std::string& uid, const std::string& hash) {
    if (!valid_uid(uid) || !valid_hash(hash)) {
        return "InvalidDataFormat";
    }
    if (accounts.count(uid) > 0) {
        return "AccountAlreadyExists";
    }
    // Type, media limit and reset flag keep the defaults of AccountInfo.
    accounts[uid] = AccountInfo{uid, hash};
    // Invitations sent to this address become friend requests.
    for (const auto& [from, set] : added) {
        if (set.count(uid) > 0) {
            add_event(uid, from, "YouWereAdded");
        }
    }
    return {};
}

// Uncommitted media are hidden from everyone, their owner included. Committed gallery media are
// open to any viewer; account media need the owner or a friendship that both sides made.
bool State::can_view(const std::string& viewer, const MediaInfo& item) const {
    if (!item.committed) {
        return false;
    }
    if (!item.glid.empty()) {
        return true;
    }
    return item.owner == viewer || contact_status(item.owner, viewer) == "authorized";
}

int State::media_count(const std::string& owner, bool with_pending) const {
    const auto listed = media_by_owner.find(owner);
    if (listed == media_by_owner.end()) {
        return 0;
    }
    // With pending media included, the whole list counts. The lookup by at() relies on each listed
    // guid still being in `media`, which erase_media ensures by unlisting first.
    return static_cast<int>(std::count_if(
        listed->second.begin(), listed->second.end(),
        [&](const std::string& guid) { return with_pending || media.at(guid).committed; }));
}

// Returns an uncommitted item for the caller to fill. The reference points into a map node, so
// later insertions leave it valid, but erasing the item ends it.
MediaInfo& State::new_media(const std::string& owner, const std::string& glid,
                            const std::string& mime) {
    std::string guid;
    if (plain_ids) {
        const std::string number = std::to_string(++plain_counter);
        // Pads to four digits: 7 gives "m-0007" and 12345 gives "m-12345". The size test comes
        // first because 4 - 5 would wrap around in an unsigned type.
        guid = "m-" + std::string(number.size() < 4 ? 4 - number.size() : 0, '0') + number;
    } else {
        const std::string base = glid.empty() ? "/" + owner + "/" + today() : "/gallery/" + glid;
        guid = base + "/" + mime + "/" + random_hex(8) + "-" + random_hex(4) + "-" + random_hex(4) +
               "-" + random_hex(4) + "-" + random_hex(12);
    }
    MediaInfo& item = media[guid];
    item.guid = guid;
    item.owner = owner;
    item.glid = glid;
    item.mime = mime;
    // Gallery items are not listed here: add_gallery_media does that itself, so that a gallery's
    // icon can stay out of its listing.
    if (glid.empty()) {
        media_by_owner[owner].push_back(guid);
    }
    return item;
}

// An unknown guid is ignored. Pass a string of your own, not a reference to the item's guid or to
// a list element: those are changed or destroyed before the last use of `guid` below.
void State::erase_media(const std::string& guid) {
    const auto found = media.find(guid);
    if (found == media.end()) {
        return;
    }
    const auto unlist = [&](std::vector<std::string>& list) {
        list.erase(std::remove(list.begin(), list.end(), guid), list.end());
    };
    // The lists are cleaned while the item still exists, as its glid and owner tell which list
    // holds it.
    if (found->second.glid.empty()) {
        unlist(media_by_owner[found->second.owner]);
    } else if (const auto gallery = galleries.find(found->second.glid);
               gallery != galleries.end()) {
        unlist(gallery->second.media);
    }
    media.erase(found);
    // Tickets already granted go too, so none outlives its media.
    tickets.drop_media(guid);
}

// The pointers lead into `media` and hold only under the lock and until an item is erased;
// Store::media_of copies the items for that reason.
std::vector<const MediaInfo*> State::media_of(const std::string& owner) const {
    std::vector<const MediaInfo*> out;
    const auto listed = media_by_owner.find(owner);
    if (listed == media_by_owner.end()) {
        return out;
    }
    out.reserve(listed->second.size());
    for (const std::string& guid : listed->second) {
        const MediaInfo& item = media.at(guid);
        if (item.committed) {
            out.push_back(&item);
        }
    }
    return out;
}

std::string State::grant(const std::string& guid, const std::string& kind, bool upload,
                         int minutes) {
    std::string id = random_hex(32);
    // The guid and kind are stored unchecked. With zero or negative minutes, the ticket has
    // already expired at its first use.
    tickets.add(id, TicketInfo{guid, kind, upload}, std::chrono::minutes(minutes));
    return id;
}

std::string State::add_event(const std::string& recipient, const std::string& from,
                             const std::string& type, Attributes attributes) {
    EventInfo event{"e" + next_id(), recipient, from, type, std::move(attributes), false};
    // Growing the vector may move its elements, so iterators and references into `events` don't
    // survive this call.
    events.push_back(event);
    return event.eid;
}

void State::announce_media(const std::string& owner, int count) {
    for (const auto& [other, status] : contacts_of(owner)) {
        if (status != "authorized") {
            continue;
        }
        // Photos added before the friend fetched the last notice join it: one notice tells of
        // all of them.
        const auto waiting = std::find_if(events.begin(), events.end(),
                                          [&, &friend_uid = other](const EventInfo& e) {
                                              return !e.delivered && e.recipient == friend_uid &&
                                                     e.uid == owner && e.type == "MediaAdded";
                                          });
        if (waiting == events.end()) {
            // `waiting` is not touched after this call, which may move the events.
            add_event(other, owner, "MediaAdded", {{"number", std::to_string(count)}});
            continue;
        }
        // Stays 0 if the stored text is missing or no number, as from_chars then leaves it alone.
        // A waiting "3" and a count of 2 become "5".
        int number = 0;
        const std::string& told = waiting->attributes["number"];
        std::from_chars(told.data(), told.data() + told.size(), number);
        waiting->attributes["number"] = std::to_string(number + count);
    }
}

void Store::add_account(const std::string& uid, const std::string& password,
                        const std::string& type, int max_media) {
    // Hashes before any lock is held, and leaves locking to the call, since taking the mutex here
    // as well would deadlock.
    add_account_with_hash(uid, password_hash(password), type, max_media);
}

void Store::add_account_with_hash(const std::string& uid, const std::string& hash,
                                  const std::string& type, int max_media) {
    std::lock_guard lock(mutex_);
    // Replaces an existing account whole, and neither checks the uid nor turns invitations into
    // events as register_account does.
    state_.accounts[uid] = AccountInfo{uid, hash, type, max_media, false};
}

std::string Store::add_media(const std::string& owner, const std::string& original,
                             const std::string& thumb, const std::string& description,
                             const Attributes& attributes) {
    std::lock_guard lock(mutex_);
    MediaInfo& item = state_.new_media(owner, {}, "photo");
    item.files = {{"original", original}, {"thumb", thumb}};
    item.kinds = {"original", "thumb"};
    item.description = description;
    item.attributes = attributes;
    // Set directly, without an upload; friends get no notice, because announce_media isn't called.
    item.committed = true;
    // The guid is copied into the result before the lock is released.
    return item.guid;
}

void Store::add_contact(const std::string& owner, const std::string& other) {
    std::lock_guard lock(mutex_);
    // The code is dropped: a refused pair simply changes nothing.
    state_.add_contact(owner, other);
}

void Store::connect(const std::string& a, const std::string& b) {
    std::lock_guard lock(mutex_);
    // Writes both edges directly, so no events arise and neither account has to exist.
    state_.added[a].insert(b);
    state_.added[b].insert(a);
}

void Store::add_gallery(const std::string& glid, const std::string& title,
                        const std::string& description, const std::string& icon_jpeg) {
    std::lock_guard lock(mutex_);
    // Adding a known gallery again keeps its place in the order, while the assignment below
    // replaces its texts and empties its listing.
    if (state_.galleries.count(glid) == 0) {
        state_.gallery_order.push_back(glid);
    }
    GalleryInfo& gallery = state_.galleries[glid];
    gallery = GalleryInfo{glid, title, description, {}, {}};
    if (!icon_jpeg.empty()) {
        // The icon is a gallery item without an owner, so any viewer may fetch it; it is reached
        // through icon_guid alone.
        MediaInfo& icon = state_.new_media({}, glid, "photo");
        icon.files = {{"original", icon_jpeg}, {"thumb", icon_jpeg}};
        icon.committed = true;
        gallery.icon_guid = icon.guid;
    }
}

std::string Store::add_gallery_media(const std::string& glid, const std::string& original,
                                     const std::string& thumb, const std::string& description,
                                     const Attributes& attributes) {
    std::lock_guard lock(mutex_);
    MediaInfo& item = state_.new_media({}, glid, "photo");
    item.files = {{"original", original}, {"thumb", thumb}};
    item.description = description;
    item.attributes = attributes;
    item.committed = true;
    // Call add_gallery first: for an unknown glid, operator[] makes an untitled gallery that
    // gallery_order doesn't name.
    state_.galleries[glid].media.push_back(item.guid);
    return item.guid;
}

void Store::subscribe(const std::string& uid, const std::string& glid) {
    std::lock_guard lock(mutex_);
    auto& list = state_.subscriptions[uid];
    // Keeps the list free of duplicates and in order of subscription.
    if (std::find(list.begin(), list.end(), glid) == list.end()) {
        list.push_back(glid);
    }
}

std::string Store::add_event(const std::string& recipient, const std::string& from,
                             const std::string& type, const Attributes& attributes) {
    std::lock_guard lock(mutex_);
    return state_.add_event(recipient, from, type, attributes);
}

void Store::set_manifest(const std::string& version, bool mandatory, const std::string& body,
                         const std::string& package_version) {
    std::string package = body;
    // The version line must start a line of its own. Body "abc" with version "2.0" becomes "abc",
    // a line break, then the version line; an empty body leaves that line alone.
    if (!package.empty() && package.back() != '\n') {
        package += '\n';
    }
    package +=
        "# lumivale-update-version: " + (package_version.empty() ? version : package_version) +
        "\n";
    std::lock_guard lock(mutex_);
    state_.manifest.version = version;
    state_.manifest.mandatory = mandatory;
    state_.manifest.package = std::move(package);
}

std::optional<AccountInfo> Store::account(const std::string& uid) {
    std::lock_guard lock(mutex_);
    const auto it = state_.accounts.find(uid);
    // The copy is made under the lock, so the caller's value is unaffected by later changes.
    return it == state_.accounts.end() ? std::nullopt : std::optional(it->second);
}

std::optional<MediaInfo> Store::media(const std::string& guid) {
    std::lock_guard lock(mutex_);
    const auto it = state_.media.find(guid);
    return it == state_.media.end() ? std::nullopt : std::optional(it->second);
}

std::vector<MediaInfo> Store::media_of(const std::string& owner) {
    std::lock_guard lock(mutex_);
    std::vector<MediaInfo> out;
    for (const MediaInfo* item : state_.media_of(owner)) {
        out.push_back(*item);
    }
    return out;
}

std::string Store::contact_status(const std::string& owner, const std::string& other) {
    std::lock_guard lock(mutex_);
    return state_.contact_status(owner, other);
}

std::vector<std::string> Store::subscriptions(const std::string& uid) {
    std::lock_guard lock(mutex_);
    // For an unknown uid, operator[] stores an empty list and returns a copy of it.
    return state_.subscriptions[uid];
}

std::vector<EventInfo> Store::events_of(const std::string& recipient) {
    std::lock_guard lock(mutex_);
    std::vector<EventInfo> out;
    // Keeps the order in which events were added and doesn't mark them delivered.
    for (const EventInfo& event : state_.events) {
        if (event.recipient == recipient) {
            out.push_back(event);
        }
    }
    return out;
}

}  // namespace lumivale::service
