#include "client/model.h"

#include "client/update_context.h"
#include "client/window_state.h"
#include "core/log/logger.h"
#include "logic/context/user_context.h"
#include "logic/events/events.h"
#include "logic/jobs/io_req_manager.h"
#include "logic/jobs/record_jobs.h"
#include "logic/model/base_record_stream.h"
#include "logic/notify_event_cache.h"

namespace Client {

Model::Model() = default;

Model::~Model() {
    CloseDispatcher();
}

void Model::SetUserContext(const std::shared_ptr<Logic::UserContext>& context) {
    context_.Set(*this, context);
}

std::shared_ptr<Logic::UserContext> Model::GetUserContext() {
    return context_.Get();
}

bool Model::IsContextEmpty() {
    return context_.IsEmpty();
}

void Model::ResetUserContext() {
    context_.Reset(*this);
}

void Model::RequestRecordStream(const std::shared_ptr<Logic::RecordStream>& stream,
                                const std::shared_ptr<Logic::IRecordCacheProvider>& self) {
    Fire(Logic::Event::RecordStreamGetPending(stream));
    Logic::IOReqManager::instance()->Add(
        std::make_shared<Logic::RecordStreamGetIOReq>(self, stream));
}

void Model::SetOffline() {
    connected_ = false;
    Fire(Logic::Event::ConnectionStateChangedEvent(false));
}

void Model::SetOnline() {
    connected_ = true;
    Fire(Logic::Event::ConnectionStateChangedEvent(true));
}

void Model::ProcessNotifyEvent(const Logic::NotifyEvent& event) {
    if (auto context = context_.Get()) {
        context->AddNotifyEvent(event);
    }
}

void Model::RemoveNotifyEvent(const Logic::NotifyEvent& event) {
    if (auto context = context_.Get()) {
        if (auto cache = context->GetNotifications()) {
            cache->Remove(event);
        }
    }
}

void Model::ClearNotifyEvents() {
    if (auto context = context_.Get()) {
        if (auto cache = context->GetNotifications()) {
            cache->Clear();
        }
    }
}

void Model::GetNotifyEvents(std::vector<Logic::NotifyEvent>& events) {
    if (auto context = context_.Get()) {
        if (auto cache = context->GetNotifications()) {
            cache->CopyTo(events);
        }
    }
}

void Model::NotifyFriendUpdated(const Logic::Friend& updated) {
    Fire(Logic::Event::FriendUpdateSucceeded(updated));
}

void Model::OpenNotifyUpdateWindow(const std::wstring& package, int is_mandatory) {
    Fire(Logic::Event::WindowNotifyUpdateOpen(package, is_mandatory));
}

void Model::OpenNotifyMessageWindow(const std::wstring& message) {
    Fire(Logic::Event::WindowNotifyMessageOpen(message));
}

void Model::OpenNotifyEventsWindow(const std::vector<Logic::NotifyEvent>& events) {
    Fire(Logic::Event::WindowNotifyEventsOpen(events));
}

std::shared_ptr<Logic::RecordStream> Model::GetCurrentRecordStream() {
    if (auto context = context_.Get()) {
        return context->GetCurrentStream();
    }
    return std::make_shared<Logic::EmptyRecordStream>();
}

std::shared_ptr<Logic::RecordStream> Model::GetNextRecordStream() {
    if (auto context = context_.Get()) {
        return context->PeekNextStream();
    }
    return std::make_shared<Logic::EmptyRecordStream>();
}

bool Model::NavigateNext() {
    auto context = context_.Get();
    return context && context->Next();
}

bool Model::NavigatePrev() {
    auto context = context_.Get();
    return context && context->Previous();
}

bool Model::NavigateStart() {
    auto context = context_.Get();
    return context && context->Play();
}

bool Model::NavigatePause() {
    auto context = context_.Get();
    return context && context->Stop();
}

// Raising operations: each fires its event on the caller's thread.
#define CLIENT_MODEL_RAISE(slot, params, event, ...) \
    void Model::slot params {                        \
        Fire(Logic::Event::event(__VA_ARGS__));      \
    }
CLIENT_MODEL_RAISE(OpenWindow, (int view_id), WindowAboutOpened, view_id)
CLIENT_MODEL_RAISE(CloseWindow, (int view_id), WindowAboutClosed, view_id)
CLIENT_MODEL_RAISE(WindowOpened, (int view_id), WindowOpened, view_id)
CLIENT_MODEL_RAISE(WindowClosed, (int view_id), WindowClosed, view_id)
CLIENT_MODEL_RAISE(CloseAllWindows, (), WindowCloseAll)
CLIENT_MODEL_RAISE(Startup, (), ApplicationStartup)
CLIENT_MODEL_RAISE(Exit, (), ApplicationExit)
CLIENT_MODEL_RAISE(Close, (), ApplicationClose)
CLIENT_MODEL_RAISE(RestoreWindow, (), ApplicationRestoreWindow)
CLIENT_MODEL_RAISE(ToggleWindowMode, (), ApplicationToggleWindowMode)
CLIENT_MODEL_RAISE(ScreenSaverStarted, (), ScreenSaverStarted)
CLIENT_MODEL_RAISE(ScreenSaverStopped, (), ScreenSaverStopped)
CLIENT_MODEL_RAISE(RenderPaused, (), ApplicationRenderStateChanged, true)
CLIENT_MODEL_RAISE(RenderResumed, (), ApplicationRenderStateChanged, false)
#undef CLIENT_MODEL_RAISE

void Model::SetUpdateContext(const std::shared_ptr<UpdateContext>& update) {
    update_ = update;
}

bool Model::IsUpdateDownloading() const {
    return update_ && update_->IsDownloading();
}

std::shared_ptr<ApplicationState> Model::RestoreState() {
    if (stateStack_.empty()) {
        core::log::write(4, L"Model, RestoreState: No Previous State Was Found.");
        return {};
    }
    return stateStack_.back();
}

void Model::PushState(const std::shared_ptr<ApplicationState>& state) {
    stateStack_.push_back(state);
}

}  // namespace Client
