#pragma once
// The shape the collection requests share: the authorization token and an ordered collection of
// items shared with the caller (the vector is copied, the items are not). Invoke runs the
// operation's DoInvoke; every core failure of an exchange is logged at severity 1 and rethrown,
// and any other failure leaves as a core exception, so callers catch core::core_exception only.
// A request serves one Invoke on one thread. Lookups throw core::argument_exception.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/format.h"
#include "core/text.h"

namespace Interop {

// Runs an exchange under the protocol's failure rules (see above).
void RunGuarded(const std::function<void()>& body);

template <class Item, class Response>
class ItemRequest {
public:
    using Collection = std::vector<std::shared_ptr<Item>>;

    ItemRequest(std::wstring token, Collection items)
        : token_(std::move(token)), items_(std::move(items)) {}
    virtual ~ItemRequest() = default;

    std::shared_ptr<Response> Invoke() {
        std::shared_ptr<Response> result;
        RunGuarded([&] { result = DoInvoke(); });
        return result;
    }

    const std::wstring& GetToken() const noexcept { return token_; }
    const Collection& Items() const noexcept { return items_; }
    std::size_t GetCount() const noexcept { return items_.size(); }
    void Add(std::shared_ptr<Item> item) { items_.push_back(std::move(item)); }

protected:
    virtual std::shared_ptr<Response> DoInvoke() {
        throw core::not_supported_exception(
            "Request type is not implemented for the current object.");
    }

    // The first item whose key equals the value; throws failure + value + "'.".
    std::shared_ptr<Item> FindBy(const std::wstring& (Item::*key)() const,
                                 const std::wstring& value, const wchar_t* failure) const {
        for (const auto& item : items_) {
            if (item && ((*item).*key)() == value) {
                return item;
            }
        }
        throw core::argument_exception(core::wide_to_utf8(failure + value + L"'."));
    }

    std::shared_ptr<Item> At(std::size_t index) const {
        if (index >= items_.size()) {
            throw core::argument_exception(core::wide_to_utf8(core::format(
                L"index argument of out of range: (0 <= '%u' < %u).", index, items_.size())));
        }
        return items_[index];
    }

private:
    std::wstring token_;
    Collection items_;
};

}  // namespace Interop
