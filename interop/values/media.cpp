/*
 * Implements a media item's attributes and tickets, and keeps the link between a media and its
 * tickets consistent. AddTicket sets a ticket's back-pointer and the media's destructor clears it,
 * so Ticket::ToString can read the owner's guid or leave it blank. The ticket lookups scan in
 * insertion order.
 */
#include "interop/values/media.h"

#include <algorithm>
#include <initializer_list>

#include "core/exceptions.h"
#include "core/text.h"

namespace Interop {

std::wstring Ticket::ToString() const {
    const std::wstring guid = owner_ != nullptr ? owner_->GetGuid() : std::wstring();
    return L"Ticket: [" + type_ + L" ]Owner MediaGuid:" + guid + L" RemoteURL: " + remote_url_ +
           L" LocalURL: " + local_url_;
}

namespace {

// Every MediaMimeType is a copy of one of the constants, so a media refers to that constant
// instead of keeping a copy of its text.
const MediaMimeType* constant_of(const MediaMimeType& type) {
    // The address test settles the usual case without comparing texts; a copy has another address
    // and is matched by its text.
    for (const MediaMimeType* constant : {&MediaMimeType::Photo(), &MediaMimeType::Video()}) {
        if (&type == constant || type == *constant) {
            return constant;
        }
    }
    return &MediaMimeType::Parse(type.Text());
}

}  // namespace

Media::Media(const MediaMimeType& type) : type_(constant_of(type)) {}

Media::~Media() {
    // Shared tickets can outlive the media. The owner test spares a ticket that has since been
    // added to another media.
    for (const auto& ticket : tickets_) {
        if (ticket && ticket->owner_ == this) {
            ticket->owner_ = nullptr;
        }
    }
}

void Media::SetAttribute(const std::wstring& name, const std::wstring& value) {
    const auto at = attributes_.lower_bound(name);
    // lower_bound finds the first key not less than name; if name is not less than that key
    // either, they are equal. Otherwise the same position serves as the insertion hint, saving a
    // second search.
    if (at != attributes_.end() && !attributes_.key_comp()(name, at->first)) {
        at->second = value;
        return;
    }
    attributes_.emplace_hint(at, name, value);
}

bool Media::GetAttributeAt(std::size_t index, std::wstring& name, std::wstring& value) const {
    if (index >= attributes_.size()) {
        return false;
    }
    auto it = attributes_.begin();
    // Map iterators move one step at a time, so the cost grows with the index.
    std::advance(it, static_cast<std::ptrdiff_t>(index));
    name = it->first;
    value = it->second;
    return true;
}

void Media::AddTicket(const std::shared_ptr<Ticket>& ticket) {
    // Compares pointers, not types, so two separate tickets of one type can both be held.
    if (!ticket || std::find(tickets_.begin(), tickets_.end(), ticket) != tickets_.end()) {
        return;
    }
    tickets_.push_back(ticket);
    ticket->owner_ = this;
}

std::shared_ptr<Ticket>& Media::GetTicketAt(std::size_t index) {
    if (index >= tickets_.size()) {
        throw core::argument_exception(
            "There is no Ticket with the provided index exists in the Media TicketCollection.");
    }
    // The reference points into the vector; a later AddTicket may reallocate and invalidate it.
    return tickets_[index];
}

std::shared_ptr<Ticket>& Media::FindTicketByType(const std::wstring& type) {
    for (auto& ticket : tickets_) {
        if (ticket->GetType() == type) {
            return ticket;
        }
    }
    throw core::argument_exception(
        core::wide_to_utf8(L"There is no Ticket with the provided TicketType (" + type +
                           L") exists in the Media TicketCollection."));
}

std::shared_ptr<Ticket> Media::TryFindTicketByType(const std::wstring& type) const {
    for (const auto& ticket : tickets_) {
        if (ticket->GetType() == type) {
            return ticket;
        }
    }
    return {};
}

std::wstring Media::GetTicketTypesText() const {
    std::wstring text;
    for (const auto& ticket : tickets_) {
        // The address identifies the first element, which gets no comma before it.
        if (&ticket != &tickets_.front()) {
            text += L",";
        }
        text += ticket->GetType();
    }
    return text;
}

}  // namespace Interop
