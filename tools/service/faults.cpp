#include "tools/service/faults.h"

namespace lumivale::service {

void FaultBook::add(Fault fault) {
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
}

void FaultBook::clear() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::optional<Fault> FaultBook::take(const std::string& method, const std::string& path) {
    std::lock_guard lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (!it->method.empty() && it->method != method) {
            continue;
        }
        if (path.compare(0, it->path.size(), it->path) != 0) {
            continue;
        }
        Fault found = *it;
        if (it->times > 0 && --it->times == 0) {
            faults_.erase(it);
        }
        return found;
    }
    return std::nullopt;
}

}  // namespace lumivale::service
