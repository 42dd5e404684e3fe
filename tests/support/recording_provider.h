#pragma once
// A provider for tests: it records every slot call (by slot name, in call order) and every event
// raised through it (copies, in order), answers the navigation slots as told, and adopts account
// contexts as a host does (a context with a login becomes current and is subscribed; reset
// unsubscribes it). Everything is guarded by one lock, so jobs on the worker thread and the test
// thread may use it at once.
//
//   auto provider = lumivale::test::RecordingProvider::Create();
//   provider->SetAnswer(L"NavigateNext", true);
//   queue.Add(std::make_shared<Logic::NavigateNextIOReq>(provider));
//   provider->WaitForEvents(1);
//   EXPECT_EQ(provider->Count<Logic::Event::NavigateNextPending>(), 1u);
//   EXPECT_EQ(provider->Calls(), (std::vector<std::wstring>{L"NavigateNext"}));
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "logic/account/context/record_cache_provider.h"
#include "logic/account/context/user_context.h"
#include "logic/events/event.h"
#include "logic/events/events.h"
#include "tests/support/waits.h"

namespace lumivale::test {

class RecordingProvider : public Logic::IRecordCacheProvider {
public:
    static std::shared_ptr<RecordingProvider> Create();
    RecordingProvider();
    ~RecordingProvider() override;

    // The answer of a bool slot (NavigateNext, NavigatePrev, NavigateStart, NavigateStop,
    // NavigatePause); false until set.
    void SetAnswer(const std::wstring& slot, bool answer);
    // Makes the slot call the action (for example one that throws) before it records and answers.
    void SetAction(const std::wstring& slot, std::function<void()> action);
    // What RequestRecordStream does after raising RecordStreamGetPending (nothing by default).
    void SetStreamRequestHandler(
        std::function<void(const std::shared_ptr<Logic::RecordStream>&,
                           const std::shared_ptr<Logic::IRecordCacheProvider>&)>
            handler);

    std::vector<std::wstring> Calls() const;
    std::size_t CallCount(const std::wstring& slot) const;
    // A place in the record of calls, for CallsOnThisThreadSince (ClearRecords starts a new one).
    std::size_t CallMark() const;
    // The calls made on the calling thread since the mark: what a job run on this thread did
    // itself, whatever jobs on other threads, or later ones, add to the record.
    std::vector<std::wstring> CallsOnThisThreadSince(std::size_t mark) const;
    std::vector<int> EventIds() const;
    std::vector<std::wstring> EventNames() const;
    template <class E>
    std::size_t Count() const {
        return Events<E>().size();
    }
    // Copies of the raised events of one class, in order.
    template <class E>
    std::vector<E> Events() const {
        std::vector<E> found;
        std::lock_guard<std::mutex> guard(lock_);
        for (const auto& event : events_) {
            if (event->GetId() == E::EventId) {
                found.push_back(static_cast<const E&>(*event));
            }
        }
        return found;
    }
    // Waits until at least `count` events have been raised; false when `limit` passes first.
    bool WaitForEvents(std::size_t count, std::chrono::milliseconds limit =
                                              std::chrono::milliseconds(kHangGuardMs)) const;
    // Forgets the calls and events recorded so far.
    void ClearRecords();
    bool IsConnected() const;

    void SetUserContext(const std::shared_ptr<Logic::UserContext>& context) override;
    std::shared_ptr<Logic::UserContext> GetUserContext() override;
    bool IsContextEmpty() override;
    void ResetUserContext() override;
    void RequestRecordStream(const std::shared_ptr<Logic::RecordStream>& stream,
                             const std::shared_ptr<Logic::IRecordCacheProvider>& self) override;
    void SetOffline() override;
    void SetUnverified() override;
    bool IsUnverified() const override;
    void SetSignInRefusal(const std::wstring& text) override;
    std::wstring GetSignInRefusal() const override;
    void SetOnline() override;
    void ProcessNotifyEvent(const Logic::NotifyEvent& event) override;
    void RemoveNotifyEvent(const Logic::NotifyEvent& event) override;
    void ClearNotifyEvents() override;
    void GetNotifyEvents(std::vector<Logic::NotifyEvent>& events) override;
    void NotifyFriendUpdated(const Logic::Friend& updated) override;
    void SetScene(const std::shared_ptr<Logic::IScene>& scene) override;
    void RemoveScene() override;
    void OpenNotifyUpdateWindow(const std::wstring& package, int is_mandatory) override;
    void OpenNotifyMessageWindow(const std::wstring& message) override;
    void OpenNotifyEventsWindow(const std::vector<Logic::NotifyEvent>& events) override;
    void SetCurrentItem(const std::shared_ptr<Logic::Record>& record) override;
    std::shared_ptr<Logic::RecordStream> GetCurrentRecordStream() override;
    std::shared_ptr<Logic::RecordStream> GetNextRecordStream() override;
    void MoveNext() override;
    void MovePrevious() override;
    void RebuildPlaylist() override;
    void SetPlaylistFilter(const std::shared_ptr<Logic::RecordStreamFilter>& filter) override;
    void ResetPlaylistFilter() override;
    bool NavigateNext() override;
    bool NavigatePrev() override;
    bool NavigateStart() override;
    bool NavigateStop() override;
    bool NavigatePause() override;
    void ReloadCurrentItem() override;
#define LUMIVALE_RAISING_SLOT(slot, params, event, ...) void slot params override;
#include "logic/account/context/provider_raising_slots.inc"
#undef LUMIVALE_RAISING_SLOT

private:
    class Recorder;
    // Records the call, runs the slot's action; returns the slot's answer.
    bool Note(const std::wstring& slot);
    void Keep(const Logic::Event::EventBase& event);

    mutable std::mutex lock_;
    mutable std::condition_variable raised_;
    std::vector<std::wstring> calls_;
    std::vector<std::thread::id> callers_;  // the thread of each call
    std::vector<std::unique_ptr<Logic::Event::EventBase>> events_;
    std::vector<std::pair<std::wstring, bool>> answers_;
    std::vector<std::pair<std::wstring, std::function<void()>>> actions_;
    std::function<void(const std::shared_ptr<Logic::RecordStream>&,
                       const std::shared_ptr<Logic::IRecordCacheProvider>&)>
        stream_handler_;
    bool connected_ = true;
    bool unverified_ = false;
    std::wstring signInRefusal_;
    std::shared_ptr<Logic::UserContext> context_;
    std::unique_ptr<Recorder> recorder_;
};

}  // namespace lumivale::test
