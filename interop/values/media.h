#pragma once
// One media item of the service with its transfer tickets. A media owns its tickets (shared
// pointers) and each ticket points back to its media without owning it; the media clears those
// back-pointers when it goes. Items are shared between a request, its result and the caller and
// used by one thread at a time. Failing lookups throw core::argument_exception.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/shared_text.h"
#include "interop/values/coded_values.h"
#include "interop/values/message_error.h"

namespace Interop {

class Media;

// Permission to move one file of a media to or from the storage service.
class Ticket {
public:
    explicit Ticket(std::wstring type) : type_(std::move(type)) {}
    virtual ~Ticket() = default;

    const std::wstring& GetType() const noexcept { return type_; }
    const Media* GetOwner() const noexcept { return owner_; }
    std::wstring GetRemoteURL() const { return remote_url_; }
    void SetRemoteURL(std::wstring url) { remote_url_ = std::move(url); }
    std::wstring GetLocalURL() const { return local_url_; }
    void SetLocalURL(std::wstring url) { local_url_ = std::move(url); }

    // "Ticket: [<type> ]Owner MediaGuid:<guid> RemoteURL: <url> LocalURL: <path>".
    std::wstring ToString() const;

private:
    friend class Media;
    const Media* owner_ = nullptr;
    std::wstring type_;
    std::wstring remote_url_;
    std::wstring local_url_;
};

// One media item: its ids, attributes, status and error; owns its tickets.
class Media {
public:
    using Attributes = std::map<std::wstring, std::wstring>;
    using TicketCollection = std::vector<std::shared_ptr<Ticket>>;

    explicit Media(const MediaMimeType& type);
    ~Media();
    Media(const Media&) = delete;
    Media& operator=(const Media&) = delete;

    const MediaMimeType& GetMimeType() const noexcept { return *type_; }
    const std::wstring& GetLid() const noexcept { return lid_; }
    void SetLid(std::wstring lid) { lid_ = std::move(lid); }
    const std::wstring& GetGuid() const noexcept { return guid_; }
    void SetGuid(std::wstring guid) { guid_ = std::move(guid); }
    const std::wstring& GetGlid() const noexcept { return glid_; }
    void SetGlid(std::wstring glid) { glid_ = std::move(glid); }
    const std::wstring& GetOwnerUid() const noexcept { return core::SharedTexts::Text(owner_uid_); }
    // A listing's media share their owner's uid.
    void SetOwnerUid(const std::wstring& uid) { owner_uid_ = core::SharedTexts::Of(uid); }
    std::wstring GetDescription() const { return description_; }
    void SetDescription(std::wstring text) { description_ = std::move(text); }
    std::int32_t GetGrantedTicketTime() const noexcept { return granted_ticket_time_; }
    void SetGrantedTicketTime(std::int32_t value) noexcept { granted_ticket_time_ = value; }
    const std::shared_ptr<MessageError>& GetError() const noexcept { return error_; }
    void SetError(std::shared_ptr<MessageError> error) { error_ = std::move(error); }
    std::wstring GetStatus() const { return status_; }
    void SetStatus(std::wstring status) { status_ = std::move(status); }

    const Attributes& GetAttributes() const noexcept { return attributes_; }
    void SetAttribute(const std::wstring& name, const std::wstring& value);
    // Forgets the attribute; nothing when there is none.
    void RemoveAttribute(const std::wstring& name) { attributes_.erase(name); }
    // Copies the index-th attribute in key order; false (outputs untouched) past the end.
    bool GetAttributeAt(std::size_t index, std::wstring& name, std::wstring& value) const;

    // Appends the ticket and becomes its owner, unless this very object is already held.
    void AddTicket(const std::shared_ptr<Ticket>& ticket);
    const TicketCollection& GetTickets() const noexcept { return tickets_; }
    std::shared_ptr<Ticket>& GetTicketAt(std::size_t index);
    // The first ticket of that kind; throws when there is none.
    std::shared_ptr<Ticket>& FindTicketByType(const std::wstring& type);
    // The first ticket of that kind, or an empty pointer.
    std::shared_ptr<Ticket> TryFindTicketByType(const std::wstring& type) const;
    // The kinds of all tickets joined with "," ("original,thumb").
    std::wstring GetTicketTypesText() const;

private:
    const MediaMimeType* type_;  // the process-wide constant of the media's type
    std::wstring lid_;
    std::wstring guid_;
    std::wstring glid_;
    core::SharedText owner_uid_;
    std::wstring description_;
    Attributes attributes_;
    std::int32_t granted_ticket_time_ = 0;
    TicketCollection tickets_;
    std::shared_ptr<MessageError> error_;
    std::wstring status_;
};

}  // namespace Interop
