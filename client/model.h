#pragma once
// The client's provider: the one event bus of the program (its dispatcher), the current account
// context (in a mutex-guarded slot, so the job thread's sign-in and the interface thread's reads
// never tear), the update context, the stack of saved application states, the connection flag
// and the bars-shown flag. Raising operations fire on the caller's thread; slideshow operations
// reach through the context's slideshow holder and do nothing (false, 0, an empty stream) when a
// link is missing. The state stack and PanelsShown belong to the user-interface thread; the rest
// may be used from any thread. Nothing here throws on its own account.
#include <atomic>
#include <deque>
#include <memory>

#include "logic/context/record_cache_provider.h"
#include "logic/context/user_context_slot.h"

namespace Client {

class ApplicationState;
class UpdateContext;

class Model : public Logic::IRecordCacheProvider {
public:
    Model();
    ~Model() override;

    void SetUserContext(const std::shared_ptr<Logic::UserContext>& context) override;
    std::shared_ptr<Logic::UserContext> GetUserContext() override;
    bool IsContextEmpty() override;
    void ResetUserContext() override;
    void RequestRecordStream(const std::shared_ptr<Logic::RecordStream>& stream,
                             const std::shared_ptr<Logic::IRecordCacheProvider>& self) override;
    void SetOffline() override;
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
    void OpenWindow(int view_id) override;
    void CloseWindow(int view_id) override;
    void WindowOpened(int view_id) override;
    void WindowClosed(int view_id) override;
    void CloseAllWindows() override;
    void Startup() override;
    void Exit() override;
    void Close() override;
    void RestoreWindow() override;
    void ToggleWindowMode() override;
    void ScreenSaverStarted() override;
    void ScreenSaverStopped() override;

    // The client's own.
    bool IsConnected() const { return connected_.load(); }
    void RenderPaused();
    void RenderResumed();
    void SetUpdateContext(const std::shared_ptr<UpdateContext>& update);
    bool IsUpdateDownloading() const;
    void OnRecordStreamReady(const std::shared_ptr<Logic::RecordStream>& stream);
    void OnRecordStreamFailed(const std::shared_ptr<Logic::RecordStream>& stream);
    int GetPlaylistCount();
    int GetPlaylistIndex();

    // The saved state on top of the stack (it stays there); empty (logged) when none.
    std::shared_ptr<ApplicationState> RestoreState();
    void PushState(const std::shared_ptr<ApplicationState>& state);

    // Whether the bars over the canvas are shown (user-interface thread).
    bool PanelsShown = true;

private:
    template <class Change>
    bool ChangeFilter(const Change& change);

    Logic::UserContextSlot context_;
    std::shared_ptr<UpdateContext> update_;
    std::deque<std::shared_ptr<ApplicationState>> stateStack_;
    std::atomic<bool> connected_{true};
};

}  // namespace Client
