#pragma once
// The provider's current account context, for the programs' providers: one slot guarded by a
// mutex that hands out copies of the shared reference, so a context stays alive while a caller
// works with it even when another thread replaces it meanwhile. Set runs the adoption steps
// (refuse a context without login, keep the current one when it is the same account, reset the
// old one, whose kept credential goes unless it is remembered, activate, subscribe; the settings
// file is the sign-in's to write once it succeeded); changes are serialised among themselves. A
// context let go leaves its records to a helper thread to free. Nothing here throws.
#include <memory>
#include <mutex>

namespace Logic {

class IRecordCacheProvider;
class UserContext;

class UserContextSlot {
public:
    // True when the context became current.
    bool Set(IRecordCacheProvider& provider, const std::shared_ptr<UserContext>& context);
    std::shared_ptr<UserContext> Get() const;
    // True without a context or when its login is empty.
    bool IsEmpty() const;
    // Deactivates and unsubscribes the current context and drops the slot's reference; the
    // context's records are let go on a helper of the calling thread's crew.
    void Reset(IRecordCacheProvider& provider);

private:
    void ResetLocked(IRecordCacheProvider& provider);

    std::mutex ChangeLock;
    mutable std::mutex Lock;
    std::shared_ptr<UserContext> Current;
};

}  // namespace Logic
