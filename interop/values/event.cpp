/*
 * Stores and looks up a notification's attributes in its map.
 */
#include "interop/values/event.h"

namespace Interop {

Event::~Event() = default;

void Event::SetAttribute(const std::wstring& name, const std::wstring& value) {
    meta_data_[name] = value;
}

std::wstring Event::GetAttribute(const std::wstring& name) const {
    // Unlike operator[], find adds no entry for an absent name.
    const auto found = meta_data_.find(name);
    return found == meta_data_.end() ? std::wstring() : found->second;
}

}  // namespace Interop
