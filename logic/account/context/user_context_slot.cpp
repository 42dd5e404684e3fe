#include "logic/account/context/user_context_slot.h"

#include "logic/account/context/helper_crew.h"
#include "logic/account/context/record_cache_provider.h"
#include "logic/account/context/user_context.h"
#include "logic/store/record_cache.h"

namespace Logic {

bool UserContextSlot::Set(IRecordCacheProvider& provider,
                          const std::shared_ptr<UserContext>& context) {
    if (!context || context->GetUid().empty()) {
        return false;
    }
    std::lock_guard<std::mutex> change(ChangeLock);
    const auto current = Get();
    if (current == context || (current && current->IsSameAccount(*context))) {
        return false;
    }
    if (current) {
        ResetLocked(provider);
    }
    {
        std::lock_guard<std::mutex> guard(Lock);
        Current = context;
    }
    context->Activate();
    provider.Subscribe(context.get());
    return true;
}

std::shared_ptr<UserContext> UserContextSlot::Get() const {
    std::lock_guard<std::mutex> guard(Lock);
    return Current;
}

bool UserContextSlot::IsEmpty() const {
    const auto current = Get();
    return !current || current->GetUid().empty();
}

void UserContextSlot::Reset(IRecordCacheProvider& provider) {
    std::lock_guard<std::mutex> change(ChangeLock);
    ResetLocked(provider);
}

void UserContextSlot::ResetLocked(IRecordCacheProvider& provider) {
    std::shared_ptr<UserContext> old;
    {
        std::lock_guard<std::mutex> guard(Lock);
        old.swap(Current);
    }
    if (!old) {
        return;
    }
    old->Deactivate();
    old->ForgetCredentialUnlessRemembered();
    provider.Unsubscribe(old.get());
    // The account's photos are let go on a helper of this thread: freeing a large account's
    // records takes longer than a turn of the interface may. The context goes here, without
    // them, unless another holder keeps it (and them) longer; a crew with no thread to spare
    // lets them go here.
    auto records = old->GetRecords();
    old.reset();
    if (records) {
        HelperCrew::OfThisThread().Start(
            [records = std::move(records)]() mutable { records.reset(); });
    }
}

}  // namespace Logic
