// Media operations: viewing tickets, listings, descriptions, upload, attribute and description
// updates, deletion (the shared guest account's photos refuse the last three).
#include <algorithm>
#include <string>

#include "tools/service/demo.h"
#include "tools/service/operations.h"

namespace lumivale::service {
namespace {

using Visible = bool (*)(const State&, const std::string& viewer, const MediaInfo& item);

// Gallery media carry a glid and are turned away here whatever can_view would say. The rest is
// decided by can_view for the asking account.
bool own_or_friend(const State& state, const std::string& viewer, const MediaInfo& item) {
    return item.glid.empty() && state.can_view(viewer, item);
}

// Viewer and state play no part: a gallery item is visible to each caller once it is committed,
// and hidden before that.
bool in_gallery(const State& /*state*/, const std::string& /*viewer*/, const MediaInfo& item) {
    return !item.glid.empty() && item.committed;
}

// Scans the galleries for one that names this guid as its icon. Neither the viewer nor the
// committed flag is looked at, so being an icon is enough.
bool gallery_icon(const State& state, const std::string& /*viewer*/, const MediaInfo& item) {
    return std::any_of(state.galleries.begin(), state.galleries.end(),
                       [&](const auto& entry) { return entry.second.icon_guid == item.guid; });
}

bool valid_mime(const std::string& mime) {
    return mime == "photo" || mime == "video";
}

// "original,thumb" into its kinds; false when empty or holding anything else.
bool split_kinds(const std::string& text, std::vector<std::string>& kinds) {
    // For "original,thumb" (14 characters) the first pass cuts at 8 and moves start to 9. The
    // second finds no comma, so min() gives 14, "thumb" is taken, and start becomes 15, which ends
    // the loop.
    std::size_t start = 0;
    // The test is <= so that an empty text or a trailing comma still yields one empty kind, which
    // is refused: "thumb," cuts at 5, start becomes 6, and the last pass reads "". On failure
    // kinds may already hold the earlier entries, so callers must not use it then.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string kind = text.substr(start, comma - start);
        if (kind != "original" && kind != "thumb") {
            return false;
        }
        kinds.push_back(kind);
        start = comma + 1;
    }
    return !kinds.empty();
}

// Six digits at most keep the value within 999999, so the std::stoi in view can neither throw nor
// overflow. Signs, blanks and the empty string are refused.
bool is_count(const std::string& text) {
    return !text.empty() && text.size() <= 6 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Answers each item on its own, so a bad one gets an error element and the others still get
// tickets. The visible argument is the only difference between the three viewing operations.
void view(Call& call, Visible visible) {
    call.out.open("view-media-response");
    for (const XmlElement* element : items(call.doc, "media")) {
        const std::string guid = attr_or_empty(*element, "guid");
        const std::string time = attr_or_empty(*element, "requested-ticket-time");
        const auto it = call.state.media.find(guid);
        std::vector<std::string> kinds;
        std::string code;
        // The lookup result is tested before visible dereferences it. This test also comes first
        // so that an unknown or hidden guid is reported as such even when other attributes are
        // malformed.
        if (it == call.state.media.end() || !visible(call.state, call.uid, it->second)) {
            code = "UnknownMediaGuid";
        } else if (!valid_mime(attr_or_empty(*element, "mime-type")) || !is_count(time) ||
                   !split_kinds(attr_or_empty(*element, "type"), kinds)) {
            code = "InvalidDataFormat";
        }
        // The reply carries the stored type, not the requested one, which is only checked for
        // being a known word. With no entry to ask, "photo" fills the attribute.
        const std::string mime = it != call.state.media.end() ? it->second.mime : "photo";
        if (!code.empty()) {
            call.out.open("media", {{"mime-type", mime}, {"guid", guid}});
            write_error(call.out, code);
            call.out.close();
            continue;
        }
        call.out.open("media",
                      {{"mime-type", mime}, {"guid", guid}, {"granted-ticket-time", time}});
        // One ticket is granted for each kind listed, repeats included. The time was checked by
        // is_count above, since a non-empty code has already left the loop.
        for (const std::string& kind : kinds) {
            call.out.open("ticket", {{"type", kind}})
                .text(call.storage_base + call.state.grant(guid, kind, false, std::stoi(time)))
                .close();
        }
        call.out.close();
    }
}

// An item is labelled by where it belongs: glid with the gallery's id when it has one, otherwise
// uid with the owner's. Both tests of glid must stay in step, or the name and the value would
// disagree.
void write_listing_item(XmlWriter& out, const MediaInfo& item) {
    out.open("media",
             {{"mime-type", item.mime},
              {item.glid.empty() ? "uid" : "glid", item.glid.empty() ? item.owner : item.glid},
              {"guid", item.guid}});
    write_meta_data(out, item.attributes);
    out.close();
}

// The root is opened before the checks so that an error lands inside it. It is left open on every
// path here; serve_protocol calls finish() on the writer once the operation returns.
void listing(Call& call, const char* root, bool unshown_only) {
    call.out.open(root);
    const std::string owner = attr_or_empty(call.doc, "uid");
    if (!valid_uid(owner)) {
        write_error(call.out, "InvalidDataFormat");
        return;
    }
    // Owners may list their own media without a contact entry. For others it is the owner's status
    // towards the caller that counts, so the argument order matters.
    if (owner != call.uid && call.state.contact_status(owner, call.uid) != "authorized") {
        write_error(call.out, "Forbidden");
        return;
    }
    for (const MediaInfo* item : call.state.media_of(owner)) {
        // Only the unshown listing marks media as shown to the caller.
        if (!unshown_only || call.state.shown.insert({call.uid, item->guid}).second) {
            write_listing_item(call.out, *item);
        }
    }
}

void descriptions(Call& call, Visible visible) {
    call.out.open("get-description-response");
    for (const XmlElement* element : items(call.doc, "media")) {
        const std::string guid = attr_or_empty(*element, "guid");
        const auto it = call.state.media.find(guid);
        // Hidden and nonexistent media share one branch, so this reply does not tell the caller
        // which of the two it was.
        if (it == call.state.media.end() || !visible(call.state, call.uid, it->second)) {
            call.out.open("media", {{"guid", guid}, {"status", "failure"}});
            write_error(call.out, "UnknownMediaGuid");
        } else {
            call.out.open("media", {{"guid", guid}, {"status", "success"}});
            call.out.element("description", it->second.description);
        }
        call.out.close();
    }
}

// The shared guest account's photos are the same for every first-time user: nobody may change
// or delete them.
constexpr const char* kGuestPhotosReadOnly = "The guest account's photos cannot be changed.";

// Whether per_media lets an item of the shared guest account be changed.
enum class GuestMedia { writable, read_only };

// Answers every `media` item of the request with its status and error; act returns the error
// code of one item, or empty on success. Only the caller's own account media are found; with
// GuestMedia::read_only the guest account's are refused as "Forbidden".
using Act = std::string (*)(Call&, const XmlElement&, MediaInfo&);

// The shared loop behind commit, both updates and deletion. Read-only is the default, so an
// operation has to ask for writable explicitly before it can touch the guest account's items.
void per_media(Call& call, const char* root, Act act, GuestMedia guest = GuestMedia::read_only) {
    call.out.open(root);
    for (const XmlElement* element : items(call.doc, "media")) {
        const std::string guid = attr_or_empty(*element, "guid");
        const auto it = call.state.media.find(guid);
        const bool mine =
            it != call.state.media.end() && it->second.owner == call.uid && it->second.glid.empty();
        const bool refused =
            mine && guest == GuestMedia::read_only && it->second.owner == kDemoGuest;
        // The order of the choices matters: act runs only for an item that was found, is owned by
        // the caller and is not refused. Since act may erase the item, nothing after this
        // statement uses the iterator, and the reply is built from the local guid.
        const std::string code = !mine     ? "UnknownMediaGuid"
                                 : refused ? "Forbidden"
                                           : act(call, *element, it->second);
        call.out.open("media", {{"guid", guid}, {"status", code.empty() ? "success" : "failure"}});
        if (refused) {
            call.out.error(code, kGuestPhotosReadOnly);
        } else if (!code.empty()) {
            write_error(call.out, code);
        }
        call.out.close();
    }
}

// An absent block and an empty one both give an empty map; callers that must tell them apart check
// for the element themselves. When a name occurs twice, the later text replaces the earlier.
Attributes read_meta_data(const XmlElement& media) {
    Attributes attributes;
    if (const XmlElement* meta = media.first("lv:meta-data")) {
        for (const XmlElement* attribute : items(*meta, "attribute")) {
            attributes[attr_or_empty(*attribute, "name")] = attribute->text;
        }
    }
    return attributes;
}

// All checks come before the first change, so a refused commit leaves the item as it was. The
// kinds were stored by op_put_media, and the files arrive through serve_storage, so each promised
// upload must be in before this succeeds.
std::string commit(Call& call, const XmlElement& element, MediaInfo& item) {
    if (attr_or_empty(element, "mime-type") != item.mime) {
        return "InvalidDataFormat";
    }
    for (const std::string& kind : item.kinds) {
        if (item.files.count(kind) == 0) {
            return "TicketReservationProblem";
        }
    }
    // The guard makes a repeated commit harmless to the announcement: it is made once per item,
    // while the attributes below are merged again each time.
    if (!item.committed) {
        item.committed = true;
        call.state.announce_media(call.uid, 1);
    }
    // Merges by name: attributes not mentioned in the request keep their values, unlike
    // update_attributes, which replaces the whole set.
    for (const auto& [name, value] : read_meta_data(element)) {
        item.attributes[name] = value;
    }
    return {};
}

std::string update_attributes(Call& /*call*/, const XmlElement& element, MediaInfo& item) {
    // Without this check a request lacking the block would read as an empty map and wipe the
    // attributes. A block that is present but empty does clear them.
    if (element.first("lv:meta-data") == nullptr) {
        return "InvalidDataFormat";
    }
    item.attributes = read_meta_data(element);
    return {};
}

std::string update_description(Call& /*call*/, const XmlElement& element, MediaInfo& item) {
    const XmlElement* description = element.first("lv:description");
    if (description == nullptr) {
        return "InvalidDataFormat";
    }
    item.description = description->text;
    return {};
}

std::string erase(Call& call, const XmlElement& /*element*/, MediaInfo& item) {
    // The guid is copied because item lives in the container being changed; a reference to its own
    // guid could dangle while the entry is removed.
    call.state.erase_media(std::string(item.guid));
    return {};
}

}  // namespace

void op_view_media(Call& call) {
    view(call, own_or_friend);
}
void op_view_gallery_media(Call& call) {
    view(call, in_gallery);
}
void op_view_gallery_icon(Call& call) {
    view(call, gallery_icon);
}
void op_get_user_media(Call& call) {
    listing(call, "get-user-media-response", false);
}
void op_get_unshown_user_media(Call& call) {
    listing(call, "get-unshown-user-media-response", true);
}
void op_get_description(Call& call) {
    descriptions(call, own_or_friend);
}
void op_get_gallery_description(Call& call) {
    descriptions(call, in_gallery);
}
// Commit is the one per_media operation open to the guest account, so that account can still
// finish an upload.
void op_commit_media(Call& call) {
    per_media(call, "commit-media-response", commit, GuestMedia::writable);
}
void op_update_attributes(Call& call) {
    per_media(call, "update-attrs-response", update_attributes);
}
void op_update_description(Call& call) {
    per_media(call, "update-description-response", update_description);
}
void op_delete_media(Call& call) {
    per_media(call, "delete-media-response", erase);
}

void op_get_gallery_media(Call& call) {
    call.out.open("get-media-response");
    const auto it = call.state.galleries.find(attr_or_empty(call.doc, "glid"));
    if (it == call.state.galleries.end()) {
        write_error(call.out, "UnknownGallery");
        return;
    }
    // Walks the gallery's own list, so the reply follows its order. A guid with no media entry is
    // skipped without an error.
    for (const std::string& guid : it->second.media) {
        if (const auto item = call.state.media.find(guid); item != call.state.media.end()) {
            write_listing_item(call.out, item->second);
        }
    }
}

void op_put_media(Call& call) {
    call.out.open("put-media-response");
    const auto requested = items(call.doc, "media");
    const AccountInfo& account = call.state.accounts.at(call.uid);
    // The limit is checked for the request as a whole before anything is created. With a maximum
    // of 100 and 98 counted, three items give 101 and none is accepted, while two give exactly 100
    // and pass. Items that later prove malformed count too.
    if (call.state.media_count(call.uid, false) + static_cast<int>(requested.size()) >
        account.max_media) {
        write_error(call.out, "MediaLimitExceeded");
        return;
    }
    for (const XmlElement* element : requested) {
        const std::string mime = attr_or_empty(*element, "mime-type");
        const std::string lid = attr_or_empty(*element, "lid");
        std::vector<std::string> kinds;
        if (!valid_mime(mime) || lid.empty() ||
            !split_kinds(attr_or_empty(*element, "type"), kinds)) {
            // A malformed item is answered under its lid with an empty guid, so the client can
            // match the failure to what it sent. No entry has been created for it at this point.
            call.out.open("media", {{"lid", lid}, {"mime-type", mime}, {"guid", ""}});
            write_error(call.out, "InvalidDataFormat");
            call.out.close();
            continue;
        }
        MediaInfo& item = call.state.new_media(call.uid, {}, mime);
        item.lid = lid;
        // Remembers which files were promised; commit refuses the item until each of these kinds
        // has been uploaded.
        item.kinds = kinds;
        call.out.open("media", {{"lid", lid},
                                {"mime-type", mime},
                                {"guid", item.guid},
                                {"granted-ticket-time", std::to_string(kGrantedTicketMinutes)}});
        for (const std::string& kind : kinds) {
            call.out.open("ticket", {{"type", kind}})
                .text(call.storage_base + call.state.grant(item.guid, kind, true))
                .close();
        }
        call.out.close();
    }
}

}  // namespace lumivale::service
