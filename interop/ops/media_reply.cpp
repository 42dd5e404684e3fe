/*
 * Turns a parsed media reply into changes on Media objects, steered by one shape row. rules_of
 * translates the row into limits and child names for the ReplyHandler base, whose callbacks drive
 * the rest: OpenItem picks the media through Match and ReadAttributes, OpenChild notes which
 * ticket, attribute or description is open, and OnText stores the text there. media_, ticket_,
 * attribute_ and in_description_ carry that position between callbacks, and CloseChild and
 * CloseItem clear it again. Media that were looked up are changed in place; newly made ones are
 * also added to result_.
 */
#include "interop/ops/media_reply.h"

#include <algorithm>

#include "core/exceptions.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "interop/protocol.h"

namespace Interop {

namespace MediaReplies {
// clang-format off
//                                  match                     reads                                                     children                        strict skip   reply error root
const MediaReplyShape ViewMedia   {MediaMatch::ByGuidOrNew, kReadTicketTime,                                           MediaChildren::TicketsOrNew,    false, true,  false, nullptr};
const MediaReplyShape UserMedia   {MediaMatch::New,         kReadOwnerUid | kReadGuid,                                 MediaChildren::Attributes,      false, false, false, nullptr};
const MediaReplyShape Description {MediaMatch::ByGuidKnown, kReadStatus,                                               MediaChildren::Description,     true,  false, false, L"get-description-response"};
// Keyed by lid because the guid arrives in this very reply: Match finds the media by its lid, then
// ReadAttributes writes the guid into it.
const MediaReplyShape PutMedia    {MediaMatch::ByLid,       kCheckMimeType | kReadGuid | kReadTicketTime,              MediaChildren::Tickets,         true,  false, true,  L"put-media-response"};
const MediaReplyShape CommitMedia {MediaMatch::ByGuid,      kReadStatus,                                               MediaChildren::None,            true,  false, false, L"commit-media-response"};
// clang-format on
}  // namespace MediaReplies

namespace {

const std::wstring kMedia = L"media";
const std::wstring kTicket = L"ticket";
const std::wstring kMetaData = L"meta-data";
const std::wstring kAttribute = L"attribute";
const std::wstring kDescription = L"description";
const std::wstring kMimeType = L"mime-type";
const std::wstring kGuid = L"guid";
const std::wstring kLid = L"lid";
const std::wstring kUid = L"uid";
const std::wstring kGlid = L"glid";
const std::wstring kStatus = L"status";
const std::wstring kGrantedTicketTime = L"granted-ticket-time";
const std::wstring kType = L"type";
const std::wstring kName = L"name";

// The ids of a media (its guid, owner, gallery, local id): the service's ids are an account's
// address (at most 254 characters) with a date and a UUID, about 300 characters at most.
constexpr std::size_t kMediaIdChars = 512;
// The name of a meta-data attribute ("original.name", "rotation"): a short key.
constexpr std::size_t kAttributeNameChars = 256;

// Runs before the base class is built, so it works from the shape alone. UserMedia gives
// kReplyItemCost, held attributes and the children meta-data and attribute; PutMedia gives cost 0,
// nothing held, the child ticket and the root put-media-response.
ReplyRules rules_of(const MediaReplyShape& shape) {
    ReplyRules rules;
    rules.item = kMedia;
    rules.strict = shape.strict;
    rules.stray_child_fails = true;
    // A found media was counted by the reply that made it; its attributes only name it.
    const bool makes = shape.match == MediaMatch::New || shape.match == MediaMatch::ByGuidOrNew;
    rules.item_cost = makes ? kReplyItemCost : 0;
    rules.item_attributes_held = makes;
    rules.fields = {
        {kMedia, kGuid, kMediaIdChars},           {kMedia, kUid, kMediaIdChars},
        {kMedia, kGlid, kMediaIdChars},           {kMedia, kLid, kMediaIdChars},
        {kAttribute, kName, kAttributeNameChars},
    };
    if (shape.root != nullptr) {
        rules.root = shape.root;
    }
    switch (shape.children) {
        case MediaChildren::None:
            break;
        case MediaChildren::Tickets:
        case MediaChildren::TicketsOrNew:
            rules.children = {kTicket};
            break;
        case MediaChildren::Attributes:
            // meta-data carries no value of its own but must be listed, since it wraps the
            // attribute elements.
            rules.children = {kMetaData, kAttribute};
            break;
        case MediaChildren::Description:
            rules.children = {kDescription};
            break;
    }
    return rules;
}

void log_error(const std::string& text) {
    core::log::write(1, core::utf8_to_wide(text));
}

}  // namespace

// Keeps a reference to the shape, so the row must outlive the handler; the MediaReplies rows have
// static storage and do.
MediaReplyHandler::MediaReplyHandler(const MediaReplyShape& shape, MediaRequest::Collection media)
    : ReplyHandler(rules_of(shape)),
      shape_(shape),
      result_(std::make_shared<MediaResponse>(std::move(media))) {
    // Fills child_kinds_ in step with Rules().children, the kind at the same index as its name;
    // ChildOf relies on the two staying aligned.
    for (const std::wstring& child : Rules().children) {
        child_kinds_.push_back(KindOf(child));
    }
}

// Among the listed cases only ByGuidKnown returns null, when the request lacks the guid; a failed
// ByGuid or ByLid lookup throws through to OpenItem.
std::shared_ptr<Media> MediaReplyHandler::Match(const core::xml_attributes& attrs) {
    switch (shape_.match) {
        case MediaMatch::New: {
            const auto& type = MediaMimeType::Parse(RequireAttribute(attrs, kMedia, kMimeType));
            auto media = std::make_shared<Media>(type);
            ReadAttributes(*media, attrs);  // its keys first: the lookups index them as added
            result_->Add(media);
            return media;
        }
        case MediaMatch::ByGuidOrNew: {
            // Parsed before the lookup, so a type that makes Parse throw leaves the result
            // unchanged. A media found by guid keeps its own type.
            const auto& type = MediaMimeType::Parse(RequireAttribute(attrs, kMedia, kMimeType));
            const std::wstring& guid = RequireAttribute(attrs, kMedia, kGuid);
            std::shared_ptr<Media> media;
            try {
                media = result_->FindByGuid(guid);
            } catch (const core::argument_exception& e) {
                log_error(e.what());
                media = std::make_shared<Media>(type);
                media->SetGuid(guid);  // before it is added: the lookups index it by its guid
                result_->Add(media);
            }
            return media;
        }
        case MediaMatch::ByGuid:
            return result_->FindByGuid(RequireAttribute(attrs, kMedia, kGuid));
        case MediaMatch::ByGuidKnown:
            try {
                return result_->FindByGuid(RequireAttribute(attrs, kMedia, kGuid));
            } catch (const core::argument_exception& e) {
                // A photo nobody asked about costs the reply that item alone; the first is
                // logged.
                if (skipped_++ == 0) {
                    log_error(std::string(e.what()) + " It is left out of the reply.");
                }
                return nullptr;
            }
        case MediaMatch::ByLid:
            return result_->FindByLid(RequireAttribute(attrs, kMedia, kLid));
    }
    return {};
}

// Applies the bits of shape_.reads from top to bottom; each attribute but granted-ticket-time
// throws when absent. The type check comes first, so a mismatch throws before the media is
// changed.
void MediaReplyHandler::ReadAttributes(Media& media, const core::xml_attributes& attrs) const {
    if (shape_.reads & kCheckMimeType) {
        const auto& type = MediaMimeType::Parse(RequireAttribute(attrs, kMedia, kMimeType));
        if (!(type == media.GetMimeType())) {
            throw core::invalid_operation_exception("MediaMimeType is invalid.");
        }
    }
    if (shape_.reads & kReadOwnerUid) {
        media.SetOwnerUid(RequireAttribute(attrs, kMedia, kUid));
    }
    if (shape_.reads & kReadGlid) {
        media.SetGlid(RequireAttribute(attrs, kMedia, kGlid));
    }
    if (shape_.reads & kReadGuid) {
        media.SetGuid(RequireAttribute(attrs, kMedia, kGuid));
    }
    if (shape_.reads & kReadStatus) {
        media.SetStatus(RequireAttribute(attrs, kMedia, kStatus));
    }
    if (shape_.reads & kReadTicketTime) {
        // An absent time leaves the media's old value. A present one is parsed leniently: "600s"
        // gives 600, and text without leading digits gives 0.
        if (const std::wstring* time = FindAttribute(attrs, kGrantedTicketTime)) {
            media.SetGrantedTicketTime(ParseLenientInt32(*time));
        }
    }
}

// Returns false when the media is to be left out. media_ is set last, after matching and reading
// have succeeded, so the later callbacks do not work on a half-read media.
bool MediaReplyHandler::OpenItem(const core::xml_attributes& attrs) {
    media_.reset();
    if (shape_.skip_bad_media) {
        // The keys must be there; any other failure of this media skips it.
        RequireAttribute(attrs, kMedia, kMimeType);
        RequireAttribute(attrs, kMedia, kGuid);
        try {
            auto media = Match(attrs);
            ReadAttributes(*media, attrs);
            media_ = media;
        } catch (const core::core_exception&) {
            // Only core exceptions mark the media as bad; others, such as std::bad_alloc, pass
            // through and end the reading.
            return false;
        }
        return true;
    }
    auto media = Match(attrs);
    if (!media) {
        return false;
    }
    // For a new media, Match has already read the attributes before adding it.
    if (shape_.match != MediaMatch::New) {
        ReadAttributes(*media, attrs);
    }
    // Replaces any error left on a shared media by an earlier exchange; CloseItem then overwrites
    // this one with the error it is given.
    if (shape_.strict) {
        media->SetError(std::make_shared<MessageError>());
    }
    media_ = std::move(media);
    return true;
}

// Clears the child state too, so a child still marked open cannot leak into the next item. An
// error for an item that was left out is not stored, because media_ is null then.
void MediaReplyHandler::CloseItem(const std::shared_ptr<MessageError>& error) {
    if (media_ && shape_.strict) {
        media_->SetError(error);
    }
    media_.reset();
    ticket_.reset();
    attribute_.clear();
    in_description_ = false;
}

// Compares addresses first, not text. With the Attributes shape, a name that is the object
// children[1] yields child_kinds_[1], Child::Attribute. A copy with equal text matches no address
// and gets the same answer from KindOf.
MediaReplyHandler::Child MediaReplyHandler::ChildOf(const std::wstring& name) const {
    const std::vector<std::wstring>& children = Rules().children;
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (&children[i] == &name) {
            return child_kinds_[i];
        }
    }
    return KindOf(name);
}

// meta-data comes out as Other, for which OpenChild, CloseChild and OnText do nothing.
MediaReplyHandler::Child MediaReplyHandler::KindOf(const std::wstring& name) {
    if (SameName(name, kTicket)) {
        return Child::Ticket;
    }
    if (SameName(name, kAttribute)) {
        return Child::Attribute;
    }
    if (SameName(name, kDescription)) {
        return Child::Description;
    }
    return Child::Other;
}

// Uses media_ without a check for tickets, so it may run only after OpenItem has returned true.
void MediaReplyHandler::OpenChild(const std::wstring& name, const core::xml_attributes& attrs) {
    switch (ChildOf(name)) {
        case Child::Ticket: {
            const std::wstring& type = TicketType::Parse(RequireAttribute(attrs, kTicket, kType));
            if (shape_.children == MediaChildren::Tickets) {
                // An upload reply may fill only tickets the media already has; a kind it lacks
                // fails here.
                ticket_ = media_->FindTicketByType(type);
                return;
            }
            ticket_ = media_->TryFindTicketByType(type);
            if (!ticket_) {
                log_error(core::wide_to_utf8(L"There is no Ticket with the provided TicketType (" +
                                             type + L") exists in the Media TicketCollection."));
                ticket_ = std::make_shared<Ticket>(type);
                media_->AddTicket(ticket_);
            }
            return;
        }
        case Child::Attribute: {
            const std::wstring& attribute = RequireAttribute(attrs, kAttribute, kName);
            // An empty filter keeps every name. With the filter {"rotation"}, "original.name"
            // leaves attribute_ empty, so HoldsText answers false and OnText ignores the value.
            const bool kept = kept_attributes_.empty() ||
                              std::find(kept_attributes_.begin(), kept_attributes_.end(),
                                        attribute) != kept_attributes_.end();
            attribute_ = kept ? attribute : std::wstring();
            return;
        }
        case Child::Description:
            in_description_ = true;
            return;
        case Child::Other:
            return;
    }
}

void MediaReplyHandler::CloseChild(const std::wstring& name) {
    switch (ChildOf(name)) {
        case Child::Ticket:
            ticket_.reset();
            return;
        case Child::Attribute:
            attribute_.clear();
            return;
        case Child::Description:
            in_description_ = false;
            return;
        case Child::Other:
            return;
    }
}

// Hands the text to the setters as the complete value, so the text of an element has to arrive in
// one call.
void MediaReplyHandler::OnText(const std::wstring& element, const std::wstring& text) {
    if (!media_) {
        return;
    }
    switch (ChildOf(element)) {
        case Child::Ticket:
            if (ticket_) {
                ticket_->SetRemoteURL(text);
            }
            return;
        case Child::Attribute:
            if (!attribute_.empty()) {
                media_->SetAttribute(attribute_, text);
            }
            return;
        case Child::Description:
            if (in_description_) {
                media_->SetDescription(text);
            }
            return;
        case Child::Other:
            return;
    }
}

bool MediaReplyHandler::HoldsText(const std::wstring& element) const {
    return ChildOf(element) != Child::Attribute || !attribute_.empty();
}

// Of the rows above only PutMedia sets reply_error: its caller gets a result carrying the error,
// while the other shapes leave the error to the base class.
void MediaReplyHandler::OnReplyError(const std::shared_ptr<MessageError>& error) {
    if (shape_.reply_error) {
        result_->SetError(error);
        return;
    }
    ReplyHandler::OnReplyError(error);
}

}  // namespace Interop
