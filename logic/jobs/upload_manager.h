#pragma once
// The pending upload list: the files the user asked to upload that have not ended yet, in the
// order asked. One list for the process, guarded by its own mutex; any thread.
#include <mutex>
#include <string>
#include <vector>

#include "core/singleton.h"

namespace Logic {

class upload_manager : public core::singleton<upload_manager> {
public:
    void Add(const std::wstring& path);
    // Removes the first entry equal to the path; false when there is none.
    bool Remove(const std::wstring& path);
    void Clear();
    std::vector<std::wstring> Pending() const;

private:
    mutable std::mutex lock_;
    std::vector<std::wstring> paths_;
};

}  // namespace Logic
