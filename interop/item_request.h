#pragma once
// The shape the collection requests share: the authorization token and an ordered collection of
// items shared with the caller (the vector is copied, the items are not). Invoke runs the
// operation's DoInvoke; every core failure of an exchange is logged at severity 1 and rethrown,
// and any other failure leaves as a core exception, so callers catch core::core_exception only.
// A request serves one Invoke on one thread. Lookups by key go through an index of the first item
// of each key (built by the first lookup, caught up with added items by the next), so a reply
// that looks up each of its items costs its own length; they throw core::argument_exception.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/format.h"
#include "core/text.h"
#include "interop/item_index.h"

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

    // The first item in order whose key equals the value; throws failure + value + "'.".
    std::shared_ptr<Item> FindBy(typename ItemIndex<Item>::Key key, const std::wstring& value,
                                 const wchar_t* failure) const {
        ItemIndex<Item>& index = IndexOf(key);
        index.CatchUp(items_);
        const std::size_t found = index.Find(items_, value);
        if (found == ItemIndex<Item>::None) {
            throw core::argument_exception(core::wide_to_utf8(failure + value + L"'."));
        }
        return items_[found];
    }

    std::shared_ptr<Item> At(std::size_t index) const {
        if (index >= items_.size()) {
            throw core::argument_exception(core::wide_to_utf8(core::format(
                L"index argument of out of range: (0 <= '%u' < %u).", index, items_.size())));
        }
        return items_[index];
    }

private:
    ItemIndex<Item>& IndexOf(typename ItemIndex<Item>::Key key) const {
        for (ItemIndex<Item>& index : indexes_) {
            if (index.KeyOf() == key) {
                return index;
            }
        }
        return indexes_.emplace_back(key);
    }

    std::wstring token_;
    Collection items_;
    mutable std::vector<ItemIndex<Item>> indexes_;  // one per key looked up by
};

}  // namespace Interop
