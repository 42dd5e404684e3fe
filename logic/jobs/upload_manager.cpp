/*
 * Keeps the pending paths in a vector, duplicates included, and takes the same mutex in each
 * operation.
 */
#include "logic/jobs/upload_manager.h"

#include <algorithm>

namespace Logic {

void upload_manager::Add(const std::wstring& path) {
    std::lock_guard<std::mutex> guard(lock_);
    paths_.push_back(path);
}

bool upload_manager::Remove(const std::wstring& path) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = std::find(paths_.begin(), paths_.end(), path);
    if (found == paths_.end()) {
        return false;
    }
    paths_.erase(found);
    return true;
}

void upload_manager::Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    paths_.clear();
}

std::vector<std::wstring> upload_manager::Pending() const {
    std::lock_guard<std::mutex> guard(lock_);
    // The copy is complete before the guard lets go, so the caller can walk it while other threads
    // change the list.
    return paths_;
}

}  // namespace Logic
