#pragma once
// The first position of each key among a collection's items, for one key of the item (a guid, a
// lid, a uid): what a scan from the collection's start would answer (the first item whose key is
// exactly equal), at the cost of one hash of the key. It holds positions only (two 32-bit numbers
// a slot, half the slots free) and reads the keys from the items, so every answer is an item whose
// key equals the value now; a key is taken in when its item is added, so a reader sets an item's
// key before it adds it. Keys come from the service: they are placed by the process's keyed hash.
// One thread at a time; nothing throws except on allocation failure.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/keyed_hash.h"

namespace Interop {

template <class Item>
class ItemIndex {
public:
    using Key = const std::wstring& (Item::*)() const;
    static constexpr std::size_t None = static_cast<std::size_t>(-1);

    explicit ItemIndex(Key key) : key_(key) {}

    Key KeyOf() const noexcept { return key_; }

    // Takes in items[Count() .. items.size()): each key not yet held gets its position.
    void CatchUp(const std::vector<std::shared_ptr<Item>>& items) {
        if (items.size() > (slots_.size() >> 1)) {
            Grow(items);
        }
        for (; taken_ < items.size(); ++taken_) {
            Insert(items, taken_);
        }
    }

    // The first position whose item's key equals the value, or None; the index has caught up.
    std::size_t Find(const std::vector<std::shared_ptr<Item>>& items,
                     const std::wstring& value) const {
        if (slots_.empty()) {
            return None;
        }
        const std::uint64_t hash = HashOf(value);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            if (slot.Position == 0) {
                return None;
            }
            if (slot.Hash == static_cast<std::uint32_t>(hash >> 32) &&
                KeyAt(items, slot.Position - 1) == value) {
                return slot.Position - 1;
            }
        }
    }

    std::size_t Count() const noexcept { return taken_; }

private:
    struct Slot {
        std::uint32_t Position = 0;  // position + 1; 0: free
        std::uint32_t Hash = 0;      // the high half of the key's hash
    };

    static std::uint64_t HashOf(const std::wstring& value) {
        return static_cast<std::uint64_t>(core::TextHash{}(value));
    }

    const std::wstring& KeyAt(const std::vector<std::shared_ptr<Item>>& items,
                              std::size_t position) const {
        return ((*items[position]).*key_)();
    }

    void Insert(const std::vector<std::shared_ptr<Item>>& items, std::size_t position) {
        if (!items[position]) {
            return;
        }
        const std::wstring& value = KeyAt(items, position);
        const std::uint64_t hash = HashOf(value);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (slot.Position == 0) {
                slot = {static_cast<std::uint32_t>(position + 1),
                        static_cast<std::uint32_t>(hash >> 32)};
                return;
            }
            if (slot.Hash == static_cast<std::uint32_t>(hash >> 32) &&
                KeyAt(items, slot.Position - 1) == value) {
                return;  // an earlier item holds this key
            }
        }
    }

    // Room for all the items at most half full; the held positions are placed again in order,
    // so the earlier of two equal keys keeps its place.
    void Grow(const std::vector<std::shared_ptr<Item>>& items) {
        std::size_t size = 16;
        while (size < items.size() * 2) {
            size <<= 1;
        }
        slots_.assign(size, Slot{});
        const std::size_t taken = taken_;
        for (taken_ = 0; taken_ < taken; ++taken_) {
            Insert(items, taken_);
        }
    }

    Key key_;
    std::vector<Slot> slots_;
    std::size_t taken_ = 0;
};

}  // namespace Interop
