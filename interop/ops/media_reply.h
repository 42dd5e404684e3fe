#pragma once
// The reader of every media reply, driven by one row of the shape table below: how a reply
// `media` element finds or makes its media, which attributes it reads, which children it knows
// (tickets, meta-data attributes, a description) and how errors are treated. The result shares
// the request's media where the shape looks media up, so the caller sees the reply in its own
// objects. One handler per reply, on the parsing thread; failures are core exceptions (lookups:
// core::argument_exception; a missing attribute: core::xml_exception).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interop/media_request.h"
#include "interop/reply_handler.h"

namespace Interop {

// How a reply media finds its item.
enum class MediaMatch {
    New,          // a new media made from the reply (listings)
    ByGuidOrNew,  // the request's media of that guid; a new one, logged, when it lacks it (view)
    ByGuid,       // the request's media of that guid; none fails
    ByGuidKnown,  // the request's media of that guid; a media the request lacks is skipped
    ByLid,        // the request's media of that lid; none fails
};

// Attributes a reply media carries, beyond the key its match uses.
enum MediaRead : unsigned {
    kReadOwnerUid = 1u << 0,    // `uid` -> owner uid
    kReadGlid = 1u << 1,        // `glid`
    kReadGuid = 1u << 2,        // `guid` -> guid (when not the key)
    kReadStatus = 1u << 3,      // `status` -> status text, exactly as sent
    kReadTicketTime = 1u << 4,  // `granted-ticket-time` (optional)
    kCheckMimeType = 1u << 5,   // `mime-type` must equal the media's own type
};

// The children a reply media may hold.
enum class MediaChildren {
    None,
    Tickets,       // `ticket` of a kind the media has; its text is the RemoteURL
    TicketsOrNew,  // as Tickets; a kind the media lacks is logged and added
    Attributes,    // `meta-data` / `attribute name=`; the text is the value
    Description,   // `description`; the text is the description
};

// One media reply's rules: matching, attributes read, children, errors.
struct MediaReplyShape {
    MediaMatch match;
    unsigned reads;
    MediaChildren children;
    bool strict;          // unknown elements fail; per-item errors reach the media
    bool skip_bad_media;  // a media element that fails to read is skipped silently
    bool reply_error;     // an error outside every media becomes the result's error
    const wchar_t* root;  // the reply root a strict reader insists on (nullptr: any)
};

// One row per media reply.
namespace MediaReplies {
extern const MediaReplyShape ViewMedia;
extern const MediaReplyShape UserMedia;
extern const MediaReplyShape Description;
extern const MediaReplyShape PutMedia;
extern const MediaReplyShape CommitMedia;
}  // namespace MediaReplies

// Reads one media reply by its shape into the result; parsing thread only.
class MediaReplyHandler : public ReplyHandler {
public:
    // The result holds the given media (a copy of the request's vector, or none for listings).
    MediaReplyHandler(const MediaReplyShape& shape, MediaRequest::Collection media);

    std::shared_ptr<MediaResponse> GetResult() const { return result_; }
    // Keeps only the meta-data attributes of these names on the media (all when none are given);
    // the others are bounded but neither held nor counted against the budgets.
    void KeepAttributes(std::vector<std::wstring> names) { kept_attributes_ = std::move(names); }
    // Counts each media it makes at `bytes` besides its values, for a reader that holds the
    // media alone and makes no records of them (kReplyItemCost by default).
    void CountMediaAt(std::size_t bytes) {
        if (Rules().item_cost != 0) {
            SetItemCost(bytes);
        }
    }

protected:
    bool OpenItem(const core::xml_attributes& attrs) override;
    void CloseItem(const std::shared_ptr<MessageError>& error) override;
    void OpenChild(const std::wstring& name, const core::xml_attributes& attrs) override;
    void CloseChild(const std::wstring& name) override;
    void OnText(const std::wstring& element, const std::wstring& text) override;
    void OnReplyError(const std::shared_ptr<MessageError>& error) override;
    bool HoldsText(const std::wstring& element) const override;

private:
    enum class Child { Ticket, Attribute, Description, Other };
    // The kind of a child element; the engine hands over the rules' own names, which are known
    // by their place, so only another text is compared.
    Child ChildOf(const std::wstring& name) const;
    static Child KindOf(const std::wstring& name);

    std::shared_ptr<Media> Match(const core::xml_attributes& attrs);
    void ReadAttributes(Media& media, const core::xml_attributes& attrs) const;

    const MediaReplyShape& shape_;
    std::shared_ptr<MediaResponse> result_;
    std::shared_ptr<Media> media_;
    std::shared_ptr<Ticket> ticket_;
    std::wstring attribute_;  // the name of the open attribute, empty when it is not kept
    std::vector<std::wstring> kept_attributes_;
    bool in_description_ = false;
    std::size_t skipped_ = 0;         // reply media the request did not ask about (ByGuidKnown)
    std::vector<Child> child_kinds_;  // the kind of each of Rules().children
};

}  // namespace Interop
