/*
 * Keeps the current account context, the connection flags and the sign-in refusal text, and turns
 * calls on the model into events on its bus. Account work takes one shared pointer from the
 * context slot and goes through that, so a missing context ends in nothing done, false or an empty
 * stream. State setters store their values first and fire afterwards, on the caller's thread.
 * Replacing or resetting the context first supersedes filter changes still under way.
 */
#include "host/provider_model.h"

#include "core/log/logger.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/events/events.h"
#include "logic/model/base_record_stream.h"
#include "logic/store/notify_event_cache.h"

namespace Client {

ProviderModel::ProviderModel() = default;

// Filter changes end before the dispatcher closes, because a change that gets set still has an
// event to fire.
ProviderModel::~ProviderModel() {
    filters_.Stop();
    CloseDispatcher();
}

void ProviderModel::SetUserContext(const std::shared_ptr<Logic::UserContext>& context) {
    filters_.Ask();  // a change of the last account's filter still being read is not set
    context_.Set(*this, context);
}

std::shared_ptr<Logic::UserContext> ProviderModel::GetUserContext() {
    return context_.Get();
}

// The answer can be out of date as soon as it returns, since another thread may set or reset the
// context. Code that goes on to use the context takes GetUserContext once and tests that pointer.
bool ProviderModel::IsContextEmpty() {
    return context_.IsEmpty();
}

void ProviderModel::ResetUserContext() {
    filters_.Ask();
    context_.Reset(*this);
}

void ProviderModel::RequestRecordStream(const std::shared_ptr<Logic::RecordStream>& stream,
                                        const std::shared_ptr<Logic::IRecordCacheProvider>& self) {
    // Fired before the fetch is queued, so the pending event goes out ahead of anything the job
    // itself reports.
    Fire(Logic::Event::RecordStreamGetPending(stream));
    Logic::QueueSlideFetch(self, stream);
}

void ProviderModel::SetOffline() {
    unverified_ = false;
    connected_ = false;
    Fire(Logic::Event::ConnectionStateChangedEvent(false));
}

void ProviderModel::SetOnline() {
    unverified_ = false;
    connected_ = true;
    Fire(Logic::Event::ConnectionStateChangedEvent(true));
}

// Listeners get the same false as from SetOffline; only IsUnverified tells the two apart, so it is
// set before the event fires.
void ProviderModel::SetUnverified() {
    unverified_ = true;
    connected_ = false;
    Fire(Logic::Event::ConnectionStateChangedEvent(false));
}

void ProviderModel::SetSignInRefusal(const std::wstring& text) {
    const std::lock_guard<std::mutex> guard(refusalLock_);
    signInRefusal_ = text;
}

// The copy is made while the lock is held, so the caller's text stays whole when SetSignInRefusal
// runs meanwhile.
std::wstring ProviderModel::GetSignInRefusal() const {
    const std::lock_guard<std::mutex> guard(refusalLock_);
    return signInRefusal_;
}

void ProviderModel::ProcessNotifyEvent(const Logic::NotifyEvent& event) {
    if (auto context = context_.Get()) {
        context->AddNotifyEvent(event);
    }
}

void ProviderModel::RemoveNotifyEvent(const Logic::NotifyEvent& event) {
    // The local shared pointer keeps this context alive to the end of the call, even if another
    // thread resets the slot.
    if (auto context = context_.Get()) {
        if (auto cache = context->GetNotifications()) {
            cache->Remove(event);
        }
    }
}

void ProviderModel::ClearNotifyEvents() {
    if (auto context = context_.Get()) {
        if (auto cache = context->GetNotifications()) {
            cache->Clear();
        }
    }
}

// Without a context or a notification cache the caller's vector is left as it came in, not
// emptied.
void ProviderModel::GetNotifyEvents(std::vector<Logic::NotifyEvent>& events) {
    if (auto context = context_.Get()) {
        if (auto cache = context->GetNotifications()) {
            cache->CopyTo(events);
        }
    }
}

void ProviderModel::NotifyFriendUpdated(const Logic::Friend& updated) {
    Fire(Logic::Event::FriendUpdateSucceeded(updated));
}

void ProviderModel::OpenNotifyUpdateWindow(const std::wstring& package, int is_mandatory) {
    Fire(Logic::Event::WindowNotifyUpdateOpen(package, is_mandatory));
}

void ProviderModel::OpenNotifyMessageWindow(const std::wstring& message) {
    Fire(Logic::Event::WindowNotifyMessageOpen(message));
}

void ProviderModel::OpenNotifyEventsWindow(const std::vector<Logic::NotifyEvent>& events) {
    Fire(Logic::Event::WindowNotifyEventsOpen(events));
}

std::shared_ptr<Logic::RecordStream> ProviderModel::GetCurrentRecordStream() {
    if (auto context = context_.Get()) {
        return context->GetCurrentStream();
    }
    // Without a context callers get a fresh empty stream, so they need no null test for that case.
    return std::make_shared<Logic::EmptyRecordStream>();
}

std::shared_ptr<Logic::RecordStream> ProviderModel::GetNextRecordStream() {
    if (auto context = context_.Get()) {
        return context->PeekNextStream();
    }
    return std::make_shared<Logic::EmptyRecordStream>();
}

// False means either no context or that the context's own step returned false; the caller cannot
// tell which.
bool ProviderModel::NavigateNext() {
    auto context = context_.Get();
    return context && context->Next();
}

bool ProviderModel::NavigatePrev() {
    auto context = context_.Get();
    return context && context->Previous();
}

bool ProviderModel::NavigateStart() {
    auto context = context_.Get();
    return context && context->Play();
}

// Pausing is the context's Stop, the counterpart of Play in NavigateStart.
bool ProviderModel::NavigatePause() {
    auto context = context_.Get();
    return context && context->Stop();
}

// Raising operations: each fires its event on the caller's thread.
#define LUMIVALE_RAISING_SLOT(slot, params, event, ...) \
    void ProviderModel::slot params {                   \
        Fire(Logic::Event::event(__VA_ARGS__));         \
    }
#include "logic/account/context/provider_raising_slots.inc"
// The programs' own two, beyond the provider interface.
LUMIVALE_RAISING_SLOT(RenderPaused, (), ApplicationRenderStateChanged, true)
LUMIVALE_RAISING_SLOT(RenderResumed, (), ApplicationRenderStateChanged, false)
#undef LUMIVALE_RAISING_SLOT

}  // namespace Client
