// Every reply reader of the protocol on arbitrary bytes, fed through the request framework the way
// the transport hands a reply over: the bytes decoded from UTF-8 (nothing when they are not). Each
// operation reads the reply or fails with a core exception; nothing else may leave.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/text.h"
#include "fuzz/fuzz_support.h"
#include "interop/account.h"
#include "interop/endpoints.h"
#include "interop/ops/account_ops.h"
#include "interop/ops/contacts.h"
#include "interop/ops/event_ops.h"
#include "interop/ops/galleries.h"
#include "interop/ops/gallery_media.h"
#include "interop/ops/manifest.h"
#include "interop/ops/media_changes.h"
#include "interop/ops/media_description.h"
#include "interop/ops/media_listing.h"
#include "interop/ops/media_upload.h"
#include "interop/ops/view_media.h"
#include "interop/server.h"

namespace {

// Answers every call with the one reply; files are neither sent nor fetched.
class CannedServer : public Interop::Server {
public:
    CannedServer() : Server(L"") {}
    // Set before the operations run and returned as it is by both text calls, so all operations of
    // one input read the same reply.
    std::wstring reply;

protected:
    std::wstring DoPost(const std::wstring&, const std::vector<char>&,
                        const Interop::ServerHeaders&) override {
        return reply;
    }
    std::wstring DoGet(const std::wstring&, const Interop::ServerHeaders&) override {
        return reply;
    }
    // Both file calls return normally without touching a file, so an operation goes on as after a
    // transfer that did not fail, but a fetch leaves nothing on disk.
    void DoPutFile(const std::wstring&, const std::wstring&,
                   const Interop::ServerHeaders&) override {}
    void DoGetFile(const std::wstring&, const std::wstring&,
                   const Interop::ServerHeaders&) override {}
};

// Built on the first call and kept for the whole run. The endpoints hold this same object, so
// changing its reply here changes what they answer without setting them again.
std::shared_ptr<CannedServer>& Canned() {
    static auto server = std::make_shared<CannedServer>();
    return server;
}

const std::wstring kToken = L"dG9rZW4=";

// The media the seeds' replies name, fresh for every call since replies change them.
Interop::MediaRequest::Collection Media() {
    // Yields "/photo/1" with "1.jpg" and "/photo/2" with "2.jpg", each with an "original" and a
    // "thumb" ticket. Changing these texts would part them from the names used in the seeds'
    // replies.
    Interop::MediaRequest::Collection media;
    for (const wchar_t* name : {L"1", L"2"}) {
        auto item = std::make_shared<Interop::Media>(Interop::MediaMimeType::Photo());
        item->SetGuid(std::wstring(L"/photo/") + name);
        item->SetLid(std::wstring(name) + L".jpg");
        item->AddTicket(std::make_shared<Interop::Ticket>(L"original"));
        item->AddTicket(std::make_shared<Interop::Ticket>(L"thumb"));
        media.push_back(item);
    }
    return media;
}

// Must hold at least one gallery, since an operation below takes element 0 unchecked.
Interop::GalleryCollection Galleries() {
    return {std::make_shared<Interop::Gallery>(L"g1")};
}

// Must hold at least one contact, for the same reason: the user media operation takes element 0.
Interop::ContactRequest::Collection Contacts() {
    return {std::make_shared<Interop::Contact>(L"friend@example.com",
                                               Interop::ContactStatus::Authorized())};
}

Interop::EventRequest::Collection Events() {
    auto event = std::make_shared<Interop::Event>();
    event->SetEid(L"e1");
    return {event};
}

// Only names the folder, below the fuzzer's private home; nothing here creates it.
std::wstring Folder() {
    return core::from_path(fuzz::PrivateHome() / "cache");
}

// The table of requests run on every input, in this fixed order. A request type that is not listed
// here is not exercised, so a new reply reader needs its own entry.
const std::vector<std::function<void()>>& Operations() {
    using namespace Interop;
    // The table is built once, but the lambdas capture nothing and make their request and its
    // arguments each time they run. No request or media item is thus carried from one input to the
    // next.
    static const std::vector<std::function<void()>> operations = {
        [] { IsAliveRequest().Invoke(); },
        [] { IsAccountExistsRequest(L"me@example.com").Invoke(); },
        [] {
            RegisterAccountRequest(std::make_shared<Account>(L"me@example.com", L"secret"))
                .DoInvoke();
        },
        [] { GetAccountProfileRequest(kToken).Invoke(); },
        [] { RenewPasswordRequest(kToken, L"new secret").Invoke(); },
        [] { ResetPasswordRequest(L"me@example.com").Invoke(); },
        [] { GetContactsRequest(kToken, Folder()).Invoke(); },
        [] { AddContactsRequest(kToken, Contacts()).Invoke(); },
        [] { RemoveContactsRequest(kToken, Contacts()).Invoke(); },
        [] { GetNewEventsRequest(kToken).Invoke(); },
        [] { GetAllEventsRequest(kToken).Invoke(); },
        [] { DeleteEventsRequest(kToken, Events()).Invoke(); },
        [] { GetAllGalleriesRequest(kToken).Invoke(); },
        [] { GetSubscribedGalleriesRequest(kToken).Invoke(); },
        [] { SubscribeGalleriesRequest(kToken, Galleries()).Invoke(); },
        [] { UnsubscribeGalleriesRequest(kToken, Galleries()).Invoke(); },
        [] { GetGalleryMediaRequest(Galleries()[0], kToken, Folder()).Invoke(); },
        [] { GetGalleryMediaDescriptionRequest(kToken, Media()).Invoke(); },
        [] { GetManifestRequest().Invoke(); },
        [] { UpdateMediaAttributesRequest(kToken, Media()).Invoke(); },
        [] { UpdateDescriptionRequest(kToken, Media()).Invoke(); },
        [] { DeleteMediaRequest(kToken, Media()).Invoke(); },
        [] { GetDescriptionRequest(kToken, Media()).Invoke(); },
        [] { GetUserMediaRequest(Contacts()[0], kToken, Folder()).Invoke(); },
        [] { GetUnshownUserMediaRequest(kToken, L"me@example.com").Invoke(); },
        [] { PutMediaRequest(kToken).Invoke(); },
        [] { CommitMediaRequest(ViewMediaRequest(kToken, Media()), kToken).Invoke(); },
        [] { ViewMediaRequest(kToken, Media()).Invoke(); },
        [] { ViewGalleryMediaRequest(kToken, Media()).Invoke(); },
        [] { ViewGalleryIconRequest(Media()).Invoke(); },
    };
    return operations;
}

}  // namespace

// libFuzzer calls this once, before the first input, so the endpoints are in place when the first
// operation runs.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // The result is dropped: the call is made here so that it comes ahead of the endpoints and of
    // every operation.
    fuzz::PrivateHome();
    for (const auto kind : {Interop::EndpointKind::Service, Interop::EndpointKind::Download,
                            Interop::EndpointKind::Transfer}) {
        // Each of these kinds gets the same canned server, so requests sent through any of them
        // are answered from memory and not over a network.
        Interop::SetEndpoint(kind, Canned());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* begin = reinterpret_cast<const char*>(data);
    // Must come before the loop, or the operations would read the reply of the previous input.
    Canned()->reply = core::utf8_to_wide(begin, begin + size);
    for (const auto& operation : Operations()) {
        // The try stands inside the loop, so an operation that refuses the reply does not keep the
        // later ones from reading it. An exception of any other type is not caught, leaves the
        // function and ends the run as a finding.
        try {
            operation();
        } catch (const core::core_exception&) {
        }
    }
    return 0;
}
