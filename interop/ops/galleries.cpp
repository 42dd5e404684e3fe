/*
 * Runs the four gallery operations along one path, with a constant table row deciding how each
 * differs. Invoke refuses empty entries, builds the request document from the row, sends it,
 * parses the reply through GalleryReplyHandler and checks that each gallery sent was answered
 * before it hands out the result. The row is shared by all of these steps: it sets the rules the
 * reply is parsed under as well as the attributes read from a gallery element. The caller's
 * galleries are read only for their glids; what comes back are new objects.
 */
#include "interop/ops/galleries.h"

#include <set>

#include "core/exceptions.h"
#include "core/text.h"
#include "interop/exchange.h"
#include "interop/item_request.h"
#include "interop/ops/operations.h"
#include "interop/protocol.h"
#include "interop/reply_handler.h"

namespace Interop {

namespace {

const std::wstring kGallery = L"gallery";
const std::wstring kDescription = L"description";

}  // namespace

// One row per gallery operation: where it goes, the root of its document (none for a GET), and
// what a reply `gallery` element carries.
struct GalleryOperation {
    const Operation& operation;
    const wchar_t* request_root;
    bool listing;               // title, optional icon guid and a description child; lenient
    bool status;                // a status and an own error per gallery; strict
    const wchar_t* reply_root;  // the root a strict reply must have
};

namespace {

// clang-format off
const GalleryOperation kAllGalleries       {Operations::GetAllGalleries,        nullptr,                            true,  false, nullptr};
// With both flags off, OpenItem reads the glid and nothing else, and no child element is named in
// the reply rules.
const GalleryOperation kSubscribedGalleries{Operations::GetSubscribedGalleries, nullptr,                            false, false, nullptr};
const GalleryOperation kSubscribe          {Operations::SubscribeGalleries,     L"subscribe-galleries-request",     false, true,  L"subscribe-galleries-response"};
const GalleryOperation kUnsubscribe        {Operations::UnsubscribeGalleries,   L"unsubscribe-galleries-request",   false, true,  L"unsubscribe-galleries-response"};
// clang-format on

ReplyRules rules_of(const GalleryOperation& row) {
    // Translates a row into parser rules. A row without a reply root leaves the default root rule
    // in place, and the description child is named only for the listing, the one operation whose
    // galleries carry it.
    ReplyRules rules;
    rules.item = kGallery;
    rules.strict = row.status;
    if (row.reply_root != nullptr) {
        rules.root = row.reply_root;
    }
    if (row.listing) {
        rules.children = {kDescription};
    }
    return rules;
}

// Makes a new gallery per reply `gallery` element, in reply order.
class GalleryReplyHandler : public ReplyHandler {
public:
    // The base class gets its rules from the parameter, since row_ is not yet set when it is
    // constructed. The handler keeps a reference, so the row must outlive it; the rows used here
    // are constants of the namespace.
    explicit GalleryReplyHandler(const GalleryOperation& row)
        : ReplyHandler(rules_of(row)), row_(row) {}

    const GalleryCollection& GetResult() const noexcept { return result_; }

protected:
    bool OpenItem(const core::xml_attributes& attrs) override {
        // The glid is required in every operation, because check_answered and the callers identify
        // a gallery by it.
        auto gallery = std::make_shared<Gallery>(RequireAttribute(attrs, kGallery, L"glid"));
        if (row_.listing) {
            gallery->SetTitle(RequireAttribute(attrs, kGallery, L"title"));
            // The icon is optional: without the attribute the gallery keeps the icon guid it was
            // constructed with.
            if (const std::wstring* icon = FindAttribute(attrs, L"icon-guid")) {
                gallery->SetIconGuid(*icon);
            }
        }
        if (row_.status) {
            gallery->SetStatus(Status::Parse(RequireAttribute(attrs, kGallery, L"status")));
            // Gives the gallery an error object of its own from the start; CloseItem puts the one
            // gathered for the element in its place.
            gallery->SetError(std::make_shared<MessageError>());
        }
        // The list and current_ share one object, so a description or error that arrives after
        // this point still reaches the gallery already in the result.
        result_.push_back(gallery);
        current_ = gallery;
        return true;
    }

    void CloseItem(const std::shared_ptr<MessageError>& error) override {
        if (current_ && row_.status) {
            current_->SetError(error);
        }
        // Ends the link to the finished gallery, so text outside a gallery element cannot change
        // it.
        current_.reset();
    }

    // Only the description element's own text: the white space around it is no description.
    void OnText(const std::wstring& element, const std::wstring& text) override {
        if (current_ && element == kDescription) {
            current_->SetDescription(text);
        }
    }

private:
    const GalleryOperation& row_;
    GalleryCollection result_;
    std::shared_ptr<Gallery> current_;
};

// A row without a request root yields an empty document. Otherwise an empty collection still gives
// a complete root element, just without gallery children.
std::wstring document_of(const GalleryOperation& row, const GalleryCollection& galleries) {
    if (row.request_root == nullptr) {
        return std::wstring();
    }
    std::wstring doc = std::wstring(kXmlProlog) + RootStart(row.request_root) + L">";
    for (const auto& gallery : galleries) {
        doc += L"  <lv:gallery" + Attr(L"glid", gallery->GetGlid()) + L"/>";
    }
    return doc + L"</lv:" + row.request_root + L">";
}

// Every gallery sent must come back: the jobs read their answers, not their absence.
void check_answered(const GalleryCollection& sent, const GalleryCollection& answered) {
    // Compares by glid value, not by object or position. With a and b sent and a and c answered,
    // the call throws for b; the extra c is no reason to fail, and one answer is enough for a glid
    // sent twice. For the two listings nothing was sent, so the check passes at once.
    std::set<std::wstring> glids;
    for (const auto& gallery : answered) {
        glids.insert(gallery->GetGlid());
    }
    for (const auto& gallery : sent) {
        if (glids.count(gallery->GetGlid()) == 0) {
            throw core::invalid_operation_exception(core::wide_to_utf8(
                L"The service did not answer for the gallery '" + gallery->GetGlid() + L"'."));
        }
    }
}

}  // namespace

GalleryRequest::GalleryRequest(const GalleryOperation& operation, std::wstring token,
                               GalleryCollection galleries)
    : operation_(operation), token_(std::move(token)), galleries_(std::move(galleries)) {}

GalleryCollection GalleryRequest::Invoke() {
    GalleryCollection result;
    RunGuarded([&] {
        // Must come before document_of, which dereferences each entry.
        for (const auto& gallery : galleries_) {
            if (!gallery) {
                throw core::argument_exception("The request holds an empty gallery entry.");
            }
        }
        const std::string reply =
            Send(operation_.operation, token_, document_of(operation_, galleries_));
        GalleryReplyHandler handler(operation_);
        ParseReply(reply, handler);
        check_answered(galleries_, handler.GetResult());
        // Copied only after the check has passed, and before the handler that owns the list goes
        // out of scope with the lambda.
        result = handler.GetResult();
    });
    return result;
}

GetAllGalleriesRequest::GetAllGalleriesRequest(std::wstring token)
    : GalleryRequest(kAllGalleries, std::move(token), {}) {}

GetSubscribedGalleriesRequest::GetSubscribedGalleriesRequest(std::wstring token)
    : GalleryRequest(kSubscribedGalleries, std::move(token), {}) {}

SubscribeGalleriesRequest::SubscribeGalleriesRequest(std::wstring token,
                                                     GalleryCollection galleries)
    : GalleryRequest(kSubscribe, std::move(token), std::move(galleries)) {}

UnsubscribeGalleriesRequest::UnsubscribeGalleriesRequest(std::wstring token,
                                                         GalleryCollection galleries)
    : GalleryRequest(kUnsubscribe, std::move(token), std::move(galleries)) {}

}  // namespace Interop
