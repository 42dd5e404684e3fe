/*
 * Maps request paths to handlers and holds the small XML helpers those handlers share.
 * find_operation scans the table built by operations() and returns a pointer to a row, whose
 * function pointer writes the reply from a Call. Error codes travel as plain strings: a handler
 * gives one to write_error, which gets its sentence from error_message and puts both into the
 * reply. The table and the message map are function-local statics, built on first use and constant
 * afterwards, so threads can read them at the same time.
 */
#include "tools/service/operations.h"

#include <map>

namespace lumivale::service {

// Row fields are filled by position, so the two bools are easy to mix up: the third value is
// authorized, the sixth bare_error. Each GET row has nullptr as its request root and each POST row
// names one. Rows may share roots, as /viewmedia and /xml/1.0/viewgallerymedia do, because the
// path tells them apart. A new handler needs a row here before find_operation can lead to it.
const std::vector<Operation>& operations() {
    // Never resized after it is built, which keeps the row pointers from find_operation valid for
    // the rest of the run.
    static const std::vector<Operation> table = {
        {"GET", "/getnewevents", true, nullptr, "get-new-events-response", false,
         op_get_new_events},
        {"GET", "/getallevents", true, nullptr, "get-all-events-response", false,
         op_get_all_events},
        {"POST", "/deleteevents", true, "delete-events-request", "delete-events-response", false,
         op_delete_events},
        {"POST", "/viewmedia", true, "view-media-request", "view-media-response", false,
         op_view_media},
        {"POST", "/xml/1.0/viewgallerymedia", true, "view-media-request", "view-media-response",
         false, op_view_gallery_media},
        {"POST", "/xml/1.0/viewgalleryicon", false, "view-media-request", "view-media-response",
         false, op_view_gallery_icon},
        {"POST", "/getusermedia", true, "get-user-media-request", "get-user-media-response", false,
         op_get_user_media},
        {"POST", "/getunshownusermedia", true, "get-unshown-user-media-request",
         "get-unshown-user-media-response", false, op_get_unshown_user_media},
        {"POST", "/xml/1.0/getdescription", true, "get-description-request",
         "get-description-response", false, op_get_description},
        {"POST", "/putmedia", true, "put-media-request", "put-media-response", false, op_put_media},
        {"POST", "/commitmedia", true, "commit-media-request", "commit-media-response", false,
         op_commit_media},
        {"POST", "/updatemediaattributes", true, "update-attrs-request", "update-attrs-response",
         false, op_update_attributes},
        {"POST", "/xml/1.0/updatedescription", true, "update-description-request",
         "update-description-response", false, op_update_description},
        {"POST", "/deletemedia", true, "delete-media-request", "delete-media-response", false,
         op_delete_media},
        {"GET", "/xml/1.0/getallgalleries", true, nullptr, "get-all-galleries-response", false,
         op_get_all_galleries},
        {"GET", "/xml/1.0/getsubscribedgalleries", true, nullptr,
         "get-subscribed-galleries-response", false, op_get_subscribed_galleries},
        {"POST", "/xml/1.0/getgallerymedia", true, "get-media-request", "get-media-response", false,
         op_get_gallery_media},
        {"POST", "/xml/1.0/gallery/media/getdescription", true, "get-description-request",
         "get-description-response", false, op_get_gallery_description},
        {"POST", "/xml/1.0/subscribegalleries", true, "subscribe-galleries-request",
         "subscribe-galleries-response", false, op_subscribe_galleries},
        {"POST", "/xml/1.0/unsubscribegalleries", true, "unsubscribe-galleries-request",
         "unsubscribe-galleries-response", false, op_unsubscribe_galleries},
        {"GET", "/isalive", false, nullptr, "is-alive-response", true, op_is_alive},
        {"POST", "/isaccountexists", false, "is-account-exists-request",
         "is-account-exists-response", true, op_is_account_exists},
        {"POST", "/registeraccount", false, "register-account-request", "register-account-response",
         true, op_register_account},
        {"GET", "/getaccountprofile", true, nullptr, "get-accountprofile-response", false,
         op_get_account_profile},
        {"POST", "/renewpassword", true, "renew-password-request", "renew-password-response", true,
         op_renew_password},
        {"POST", "/resetpassword", false, "reset-password-request", "reset-password-response", true,
         op_reset_password},
        {"GET", "/getcontacts", true, nullptr, "get-contacts-response", false, op_get_contacts},
        {"POST", "/addcontacts", true, "add-contacts-request", "add-contacts-response", false,
         op_add_contacts},
        {"POST", "/removecontacts", true, "remove-contacts-request", "remove-contacts-response",
         false, op_remove_contacts},
    };
    return table;
}

// Matches the whole path exactly, case included, and ignores the method, which the caller compares
// with the row. "/getdescription" finds nothing, since the row says "/xml/1.0/getdescription". The
// caller must handle nullptr for an unknown path.
const Operation* find_operation(const std::string& path) {
    for (const Operation& op : operations()) {
        if (path == op.path) {
            return &op;
        }
    }
    return nullptr;
}

// Add a sentence here when a handler starts to use a new code.
std::string error_message(const std::string& code) {
    static const std::map<std::string, std::string> messages = {
        {"UnknownMediaGuid", "The media is unknown."},
        {"InternalServerError", "The service failed to handle the request."},
        {"ContactAlreadyExists", "The contact is already in the list."},
        {"TicketReservationProblem", "The files of the media were not uploaded."},
        {"AccountAlreadyExists", "An account with this e-mail address already exists."},
        {"NoSuchContact", "The contact is not in the list."},
        {"ContactToUnknownUid", "There is no account for this address; an invitation was sent."},
        {"MediaLimitExceeded", "The account has reached its photo limit."},
        {"InvalidDataFormat", "The request is not valid."},
        {"UnknownGallery", "The gallery is unknown."},
        {"Forbidden", "Access denied."},
    };
    const auto it = messages.find(code);
    // A code without an entry serves as its own message, so a forgotten entry still gives readable
    // text.
    return it == messages.end() ? code : it->second;
}

void write_error(XmlWriter& out, const std::string& code) {
    out.error(code, error_message(code));
}

// Callers pass the bare name: "contact" is looked up as "lv:contact". The pointers refer to
// elements of doc, so doc must outlive the result.
std::vector<const XmlElement*> items(const XmlElement& doc, const char* name) {
    return doc.all(std::string("lv:") + name);
}

// A missing attribute and an empty one look the same to the caller, so handlers treat both as an
// ordinary bad value. The result is a copy and does not depend on the element's lifetime.
std::string attr_or_empty(const XmlElement& element, const char* name) {
    const std::string* value = element.attr(name);
    return value != nullptr ? *value : std::string();
}

// Leaves the writer at the level where it found it, so the caller can go on inside its own
// element. Without attributes it still writes an empty meta-data element.
void write_meta_data(XmlWriter& out, const Attributes& attributes) {
    out.open("meta-data");
    for (const auto& [name, value] : attributes) {
        out.open("attribute", {{"name", name}}).text(value).close();
    }
    out.close();
}

}  // namespace lumivale::service
