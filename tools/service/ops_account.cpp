// Account, contact and notification operations.
#include <algorithm>

#include "tools/service/operations.h"

namespace lumivale::service {
namespace {

// Takes a bool so that handlers working with error codes can pass code.empty(): an empty code
// means success.
const char* status_text(bool ok) {
    return ok ? "success" : "failure";
}

void write_event(XmlWriter& out, const EventInfo& event) {
    out.open("event", {{"eid", event.eid}, {"uid", event.uid}, {"type", event.type}});
    write_meta_data(out, event.attributes);
    out.close();
}

// Reading has a side effect: each event written is marked delivered, also when all events are
// asked for. An event first seen through get-all-events is therefore absent from a later
// get-new-events. It stays in the list until op_delete_events removes it.
void events(Call& call, const char* root, bool new_only) {
    call.out.open(root);
    for (EventInfo& event : call.state.events) {
        if (event.recipient == call.uid && (!new_only || !event.delivered)) {
            event.delivered = true;
            write_event(call.out, event);
        }
    }
}

using ContactAct = std::string (State::*)(const std::string&, const std::string&);

// Runs act on each contact of the request in document order. A failure is reported in that
// contact's element and neither stops the rest nor undoes earlier ones, so a reply can mix both
// outcomes. An address given twice meets the second time the state left by the first.
void contacts(Call& call, const char* root, ContactAct act, bool with_contact_status) {
    call.out.open(root);
    for (const XmlElement* element : items(call.doc, "contact")) {
        const std::string other = attr_or_empty(*element, "uid");
        // The parentheses are required: a call binds tighter than .* does.
        const std::string code = (call.state.*act)(call.uid, other);
        std::vector<std::pair<std::string, std::string>> attrs = {
            {"uid", other}, {"status", status_text(code.empty())}};
        // Asked after act has run, so the status is the one the change produced.
        if (code.empty() && with_contact_status) {
            attrs.emplace_back("contact-status", call.state.contact_status(call.uid, other));
        }
        call.out.open("contact", attrs);
        // Written before the close so that the error sits inside the contact it belongs to.
        if (!code.empty()) {
            write_error(call.out, code);
        }
        call.out.close();
    }
}

}  // namespace

void op_is_alive(Call& call) {
    call.out.leaf("is-alive-response", {{"alive", "true"}});
}

void op_is_account_exists(Call& call) {
    const std::string uid = attr_or_empty(call.doc, "uid");
    // A malformed address can never be registered: it is answered as not available.
    const bool exists = !valid_uid(uid) || call.state.accounts.count(uid) > 0;
    call.out.leaf("is-account-exists-response",
                  {{"uid", uid}, {"exists", exists ? "true" : "false"}});
}

void op_register_account(Call& call) {
    const std::string uid = attr_or_empty(call.doc, "uid");
    const std::string code = call.state.register_account(uid, attr_or_empty(call.doc, "hash"));
    call.out.open("register-account-response",
                  {{"uid", uid}, {"status", status_text(code.empty())}});
    if (!code.empty()) {
        write_error(call.out, code);
    }
}

void op_get_account_profile(Call& call) {
    // at() throws if the account is missing; the table row demands authorization, so uid names a
    // signed-in account here.
    const AccountInfo& account = call.state.accounts.at(call.uid);
    call.out.open("get-accountprofile-response")
        .leaf("accountprofile",
              {{"uid", account.uid},
               {"type", account.type},
               {"maxMedia", std::to_string(account.max_media)},
               {"totalMedia", std::to_string(call.state.media_count(call.uid, false))}});
}

void op_renew_password(Call& call) {
    const std::string hash = attr_or_empty(call.doc, "new-password");
    // Checked before anything is stored: a missing or malformed hash leaves the old one in force,
    // and the reply is a plain failure without an error element.
    const bool ok = valid_hash(hash);
    if (ok) {
        call.state.accounts.at(call.uid).hash = hash;
    }
    call.out.leaf("renew-password-response", {{"status", status_text(ok)}});
}

void op_reset_password(Call& call) {
    // The caller is not signed in for this operation, so the account comes from the document and
    // not from call.uid.
    const auto it = call.state.accounts.find(attr_or_empty(call.doc, "uid"));
    const bool ok = it != call.state.accounts.end();
    if (ok) {
        // Only sets a flag; the current password hash stays as it is.
        it->second.reset_requested = true;
    }
    call.out.leaf("reset-password-response", {{"status", status_text(ok)}});
}

void op_get_contacts(Call& call) {
    call.out.open("get-contacts-response");
    for (const auto& [uid, status] : call.state.contacts_of(call.uid)) {
        call.out.leaf("contact", {{"uid", uid}, {"contact-status", status}});
    }
}

void op_add_contacts(Call& call) {
    // Adding reports the resulting contact status; removing, below, passes false and leaves it
    // out.
    contacts(call, "add-contacts-response", &State::add_contact, true);
}

void op_remove_contacts(Call& call) {
    contacts(call, "remove-contacts-response", &State::remove_contact, false);
}

void op_get_new_events(Call& call) {
    events(call, "get-new-events-response", true);
}
void op_get_all_events(Call& call) {
    events(call, "get-all-events-response", false);
}

void op_delete_events(Call& call) {
    call.out.open("delete-events-response");
    for (const XmlElement* element : items(call.doc, "event")) {
        const std::string eid = attr_or_empty(*element, "eid");
        auto& list = call.state.events;
        const auto it = std::find_if(list.begin(), list.end(), [&](const EventInfo& event) {
            // The recipient is compared too, so an event of another account is answered just like
            // one that does not exist.
            return event.eid == eid && event.recipient == call.uid;
        });
        // Kept in a bool because erase invalidates the iterator, while the reply below still needs
        // the outcome. An eid listed twice gives success, then failure.
        const bool found = it != list.end();
        if (found) {
            list.erase(it);
        }
        call.out.open("event", {{"eid", eid}, {"status", status_text(found)}});
        if (!found) {
            // Passes its own sentence, since the shared text for this code speaks of the whole
            // request and not of one event.
            call.out.error("InvalidDataFormat", "The event is unknown.");
        }
        call.out.close();
    }
}

}  // namespace lumivale::service
