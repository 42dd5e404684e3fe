// The account commands: liveness, registration, profile, friends, galleries, notifications and
// the update manifest.
#include <set>

#include "core/exceptions.h"
#include "core/text.h"
#include "interop/ops/account_ops.h"
#include "interop/ops/contacts.h"
#include "interop/ops/event_ops.h"
#include "interop/ops/galleries.h"
#include "interop/ops/manifest.h"
#include "tools/cli/commands.h"
#include "tools/cli/password.h"

namespace lumivale::cli {

// Works without an account, so it never touches the session's token; a false answer becomes an
// exception.
void RunAlive(Session& session, const Arguments& /*args*/) {
    if (!Interop::IsAliveRequest().Invoke()) {
        throw core::core_exception("The service is not alive.");
    }
    session.out() << "The service is alive.\n";
}

// The password is asked for through ReadPassword instead of being taken from the arguments, so the
// command takes only the address. No token is used, since the account is only being created here.
void RunRegister(Session& session, const Arguments& args) {
    const std::wstring& uid = args.at(0);
    const std::wstring password = ReadPassword("New password for " + Printable(uid) + ": ");
    auto account = std::make_shared<Interop::Account>(uid, password);
    const auto result = Interop::RegisterAccountRequest(account).DoInvoke();
    // A refusal is read from the reply's status here; the fixed sentence is passed along as the
    // fallback for the error's own text.
    if (!(result->GetStatus() == Interop::Status::Success())) {
        throw core::core_exception(ErrorText(result->GetError(), "The registration failed."));
    }
    session.out() << "Registered " << Printable(uid) << ".\n";
}

// Prints the used and the allowed number of photos on one line, such as "photos: 12 of 500".
void RunProfile(Session& session, const Arguments& /*args*/) {
    const auto profile = Interop::GetAccountProfileRequest(session.token()).Invoke();
    session.out() << "account: " << Printable(profile->uid) << "\n"
                  << "type: " << Printable(profile->type) << "\n"
                  << "photos: " << profile->totalMedia << " of " << profile->maxMedia << "\n";
}

void RunFriends(Session& session, const Arguments& /*args*/) {
    const auto result =
        Interop::GetContactsRequest(session.token(), session.cache_folder()).Invoke();
    // The list is held in a local of its own, so the count and the rows below come from the same
    // reply.
    const auto contacts = result->GetContacts();
    session.out() << contacts.size() << (contacts.size() == 1 ? " friend" : " friends") << "\n";
    for (const auto& contact : contacts) {
        session.out() << "  " << Printable(contact->GetUid()) << "  "
                      << Printable(contact->GetContactStatus().Text()) << "\n";
    }
}

// The answer is read back from the same contact object that was sent, so the shared pointer must
// be kept past the call; what Invoke returns is not used.
void RunInvite(Session& session, const Arguments& args) {
    auto contact =
        std::make_shared<Interop::Contact>(args.at(0), Interop::ContactStatus::Unknown());
    Interop::AddContactsRequest(session.token(), {contact}).Invoke();
    const auto& error = contact->GetError();
    // An address without an account is invited by e-mail: the service says so as an error.
    const bool invited_by_mail =
        error && error->GetCode() == Interop::MessageErrorCode::ContactToUnknownUid();
    // Any status but success fails the command, even with no error attached, because a null error
    // leaves invited_by_mail false. Only the unknown-address code is let through.
    if (!(contact->GetStatus() == Interop::Status::Success()) && !invited_by_mail) {
        throw core::core_exception(ErrorText(error, "The invitation failed."));
    }
    session.out() << Printable(contact->GetUid()) << ": "
                  << (invited_by_mail ? std::string("invited by e-mail")
                                      : Printable(contact->GetContactStatus().Text()))
                  << "\n";
    // An error can still be present here, at least for an invitation by e-mail; its text is then
    // printed as an indented note under a command that succeeded.
    if (error) {
        session.out() << "  " << ErrorText(error, "") << "\n";
    }
}

// Joins two replies by gallery id: the subscribed ids go into a set, then every gallery of the
// full list is looked up in it. Both requests finish before the first line is printed, so a
// failing one leaves no partial list.
void RunGalleries(Session& session, const Arguments& /*args*/) {
    const auto all = Interop::GetAllGalleriesRequest(session.token()).Invoke();
    std::set<std::wstring> subscribed;
    for (const auto& gallery : Interop::GetSubscribedGalleriesRequest(session.token()).Invoke()) {
        subscribed.insert(gallery->GetGlid());
    }
    session.out() << all.size() << (all.size() == 1 ? " gallery" : " galleries")
                  << " (* subscribed)\n";
    for (const auto& gallery : all) {
        // Both markers are two characters wide, so the ids line up: "* " for subscribed, two
        // spaces otherwise.
        session.out() << (subscribed.count(gallery->GetGlid()) != 0 ? "* " : "  ")
                      << Printable(gallery->GetGlid()) << "  \"" << Printable(gallery->GetTitle())
                      << "\"";
        if (!gallery->GetDescription().empty()) {
            session.out() << "  " << Printable(gallery->GetDescription());
        }
        session.out() << "\n";
    }
}

void RunEvents(Session& session, const Arguments& /*args*/) {
    const auto events = Interop::GetAllEventsRequest(session.token()).Invoke()->GetEvents();
    session.out() << events.size() << (events.size() == 1 ? " event" : " events") << "\n";
    for (const auto& event : events) {
        session.out() << "  " << Printable(event->GetEid()) << "  " << Printable(event->GetType())
                      << "  " << Printable(event->GetUid());
        // Metadata pairs follow on the event's own line as name=value; an event without them ends
        // after its uid.
        for (const auto& [name, value] : event->GetMetaData()) {
            session.out() << "  " << Printable(name) << "=" << Printable(value);
        }
        session.out() << "\n";
    }
}

// Needs no account and prints one line per item; an empty manifest prints nothing.
void RunManifest(Session& session, const Arguments& /*args*/) {
    const auto manifest = Interop::GetManifestRequest().Invoke();
    for (const auto& item : manifest->items) {
        session.out() << Printable(item->file) << "  " << Printable(item->version)
                      << (item->mandatory ? "  mandatory" : "") << "\n";
    }
}

}  // namespace lumivale::cli
