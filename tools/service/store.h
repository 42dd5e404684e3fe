#pragma once
// The state of the test service: accounts (by password hash), media with their files and granted
// transfer tickets, contacts, galleries with subscriptions, notification events and the update
// manifest. State holds plain data and the service's rules; Store guards one State with a mutex
// and offers the seeding and inspection calls of the tests. State is not thread-safe by itself:
// reach it only through Store::with. Nothing here throws except on allocation failure.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/service/tickets.h"

namespace lumivale::service {

using Attributes = std::map<std::string, std::string>;

struct AccountInfo {
    std::string uid;
    std::string hash;
    std::string type = "free";
    int max_media = 100;
    bool reset_requested = false;
};

struct MediaInfo {
    std::string guid;
    std::string owner;  // account uid; empty for gallery media
    std::string glid;   // gallery id; empty for account media
    std::string mime = "photo";
    std::string lid;
    std::string description;
    Attributes attributes;
    std::map<std::string, std::string> files;  // "original" / "thumb" -> bytes
    std::vector<std::string> kinds;            // kinds announced at put-media
    bool committed = false;
};

struct GalleryInfo {
    std::string glid;
    std::string title;
    std::string description;
    std::string icon_guid;
    std::vector<std::string> media;  // guids in listing order
};

struct EventInfo {
    std::string eid;
    std::string recipient;
    std::string uid;  // the account the event comes from
    std::string type;
    Attributes attributes;
    bool delivered = false;
};

struct ManifestInfo {
    std::string file = "Lumivale.exe";
    std::string version = "1.0.0.1";
    bool mandatory = false;
    std::string package;  // the package's bytes, its version line last
};

struct State {
    std::map<std::string, AccountInfo> accounts;
    std::map<std::string, MediaInfo> media;
    // Indexes of `media`: an account's own media by owner uid, in the order they were made (a
    // gallery's are listed in its GalleryInfo::media), so that a listing costs its own size.
    std::map<std::string, std::vector<std::string>> media_by_owner;
    std::map<std::string, std::set<std::string>> added;   // uid -> uids it added as friends
    std::set<std::pair<std::string, std::string>> shown;  // (viewer, guid) already listed
    std::map<std::string, GalleryInfo> galleries;
    std::vector<std::string> gallery_order;
    std::map<std::string, std::vector<std::string>> subscriptions;
    std::vector<EventInfo> events;
    TicketTable tickets;
    ManifestInfo manifest;
    std::uint64_t counter = 0;
    // New media get ids without "/" ("m-0001") instead of "/<owner>/<date>/photo/<uuid>".
    bool plain_ids = false;
    std::uint64_t plain_counter = 0;

    bool authenticate(const std::string& uid, const std::string& hash) const;
    // One account's view of another: "authorized", "nonauthorized", "invited", "notinlist", or
    // empty when neither added the other.
    std::string contact_status(const std::string& owner, const std::string& other) const;
    std::vector<std::pair<std::string, std::string>> contacts_of(const std::string& owner) const;
    // Protocol rules; each returns an error code of the protocol or empty on success.
    std::string add_contact(const std::string& owner, const std::string& other);
    std::string remove_contact(const std::string& owner, const std::string& other);
    std::string register_account(const std::string& uid, const std::string& hash);
    bool can_view(const std::string& viewer, const MediaInfo& item) const;
    int media_count(const std::string& owner, bool with_pending) const;

    MediaInfo& new_media(const std::string& owner, const std::string& glid,
                         const std::string& mime);
    void erase_media(const std::string& guid);
    // The owner's committed account media in the order they were made.
    std::vector<const MediaInfo*> media_of(const std::string& owner) const;
    // A new ticket's id (tickets.h), valid for `minutes`.
    std::string grant(const std::string& guid, const std::string& kind, bool upload,
                      int minutes = kGrantedTicketMinutes);
    std::string add_event(const std::string& recipient, const std::string& from,
                          const std::string& type, Attributes attributes = {});
    // Tells every authorised friend of the owner about new media.
    void announce_media(const std::string& owner, int count);
    std::string next_id();
};

bool valid_uid(const std::string& uid);
bool valid_hash(const std::string& hash);

class Store {
public:
    template <class F>
    decltype(auto) with(F&& f) {
        std::lock_guard lock(mutex_);
        return f(state_);
    }

    // Seeding, as the tests and the demo data need it.
    void add_account(const std::string& uid, const std::string& password,
                     const std::string& type = "free", int max_media = 100);
    void add_account_with_hash(const std::string& uid, const std::string& hash,
                               const std::string& type = "free", int max_media = 100);
    // A committed photo of the owner; returns its guid.
    std::string add_media(const std::string& owner, const std::string& original,
                          const std::string& thumb, const std::string& description = {},
                          const Attributes& attributes = {});
    // owner adds other as a friend (one direction, as the protocol does; events included).
    void add_contact(const std::string& owner, const std::string& other);
    // Both add each other: the two are authorised friends.
    void connect(const std::string& a, const std::string& b);
    void add_gallery(const std::string& glid, const std::string& title,
                     const std::string& description, const std::string& icon_jpeg = {});
    std::string add_gallery_media(const std::string& glid, const std::string& original,
                                  const std::string& thumb, const std::string& description = {},
                                  const Attributes& attributes = {});
    void subscribe(const std::string& uid, const std::string& glid);
    std::string add_event(const std::string& recipient, const std::string& from,
                          const std::string& type, const Attributes& attributes = {});
    // The package is the body with its version line appended, "# lumivale-update-version: " and
    // the package's version (the offered one unless another is given) and an end of line, which
    // the client reads from the signed bytes (logic/store/update_package.h).
    void set_manifest(const std::string& version, bool mandatory, const std::string& body,
                      const std::string& package_version = {});

    // Inspection (copies).
    std::optional<AccountInfo> account(const std::string& uid);
    std::optional<MediaInfo> media(const std::string& guid);
    std::vector<MediaInfo> media_of(const std::string& owner);
    std::string contact_status(const std::string& owner, const std::string& other);
    std::vector<std::string> subscriptions(const std::string& uid);
    std::vector<EventInfo> events_of(const std::string& recipient);

private:
    std::mutex mutex_;
    State state_;
};

}  // namespace lumivale::service
