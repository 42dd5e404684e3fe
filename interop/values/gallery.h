#pragma once
// One public gallery of the service: id, title, description, icon media guid, and the per-item
// status and error of the last subscribe or unsubscribe reply. A plain value used by one thread at
// a time; nothing here throws.
#include <memory>
#include <string>

#include "interop/values/coded_values.h"
#include "interop/values/message_error.h"

namespace Interop {

class Gallery {
public:
    explicit Gallery(std::wstring glid) : glid_(std::move(glid)), status_(Status::Failure()) {}
    virtual ~Gallery() = default;

    const std::wstring& GetGlid() const noexcept { return glid_; }
    void SetGlid(std::wstring glid) { glid_ = std::move(glid); }
    const std::wstring& GetTitle() const noexcept { return title_; }
    void SetTitle(std::wstring title) { title_ = std::move(title); }
    const std::wstring& GetDescription() const noexcept { return description_; }
    void SetDescription(std::wstring text) { description_ = std::move(text); }
    const std::wstring& GetIconGuid() const noexcept { return icon_guid_; }
    void SetIconGuid(std::wstring guid) { icon_guid_ = std::move(guid); }
    std::shared_ptr<MessageError> GetError() const { return error_; }
    void SetError(std::shared_ptr<MessageError> error) { error_ = std::move(error); }
    Status GetStatus() const { return status_; }
    void SetStatus(const Status& status) { status_ = status; }

private:
    std::wstring glid_;
    std::wstring title_;
    std::wstring description_;
    std::wstring icon_guid_;
    std::shared_ptr<MessageError> error_;
    Status status_;
};

}  // namespace Interop
