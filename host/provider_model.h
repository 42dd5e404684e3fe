#pragma once
// The provider both programs share: the one event bus of the program (its dispatcher), the
// current account context (in a mutex-guarded slot, so the job thread's sign-in and the interface
// thread's reads never tear) and the connection flag. Raising operations fire on the caller's
// thread; slideshow operations reach through the context's slideshow holder and do nothing
// (false, 0, an empty stream) when a link is missing. Any thread may use it. Nothing here throws
// on its own account. Each program derives its own model with what only it has.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "host/filter_queue.h"
#include "logic/account/context/record_cache_provider.h"
#include "logic/account/context/user_context_slot.h"

namespace Logic {
class PlaylistModel;
struct PreparedFilter;
}  // namespace Logic

namespace Client {

class ProviderModel : public Logic::IRecordCacheProvider {
public:
    ProviderModel();
    ~ProviderModel() override;

    void SetUserContext(const std::shared_ptr<Logic::UserContext>& context) override;
    std::shared_ptr<Logic::UserContext> GetUserContext() override;
    bool IsContextEmpty() override;
    void ResetUserContext() override;
    void RequestRecordStream(const std::shared_ptr<Logic::RecordStream>& stream,
                             const std::shared_ptr<Logic::IRecordCacheProvider>& self) override;
    void SetOffline() override;
    void SetOnline() override;
    void SetUnverified() override;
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

    // Shared by both programs beyond the provider interface.
    bool IsConnected() const {
        return connected_.load();
    }
    // Not connected because the service's certificate did not verify (SetUnverified).
    bool IsUnverified() const override {
        return unverified_.load();
    }
    void SetSignInRefusal(const std::wstring& text) override;
    std::wstring GetSignInRefusal() const override;
    void RenderPaused();
    void RenderResumed();
    void OnRecordStreamReady(const std::shared_ptr<Logic::RecordStream>& stream);
    void OnRecordStreamFailed(const std::shared_ptr<Logic::RecordStream>& stream);
    int GetPlaylistCount();
    int GetPlaylistIndex();
    // Whether the current scene plays; false without a context, holder or scene.
    bool IsScenePlaying();
    // From now on the playlist's filter changes asked on the calling thread (the interface's)
    // read the account's photos on a helper thread, and a photo to show asked meanwhile waits for
    // them (FilterQueue); each change is told (PlaylistFilterSet, PlaylistFilterReset) once set.
    void ChangeFiltersOffThisThread();
    // Drops the changes that wait, waits for the one being read, and queues none after.
    void StopFilterChanges();

protected:
    Logic::UserContextSlot context_;
    std::atomic<bool> connected_{true};
    std::atomic<bool> unverified_{false};
    mutable std::mutex refusalLock_;
    std::wstring signInRefusal_;

private:
    using Prepare = std::function<std::optional<Logic::PreparedFilter>(Logic::PlaylistModel&)>;
    // Sets what prepare reads and restarts the scene on it; false when there is no context or a
    // later change superseded this one (nothing to tell).
    bool ChangeFilter(std::uint64_t ask, const Prepare& prepare);
    bool SetPrepared(Logic::PlaylistModel& model, std::uint64_t ask, const Prepare& prepare);
    // Queued, or at once on this thread.
    void RunFilterChange(std::function<void()> change);
    void SeekNow(const std::shared_ptr<Logic::Record>& record);

    // Declared last: it ends first, while the rest of the model is still there for its task.
    FilterQueue filters_;
};

}  // namespace Client
