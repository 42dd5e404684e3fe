#include "client/model.h"

#include "client/update_context.h"
#include "client/window_state.h"
#include "core/log/logger.h"
#include "logic/account/context/connection_text.h"
#include "logic/account/context/user_context.h"
#include "logic/slideshow/playlist_model.h"
#include "logic/slideshow/scene.h"
#include "logic/slideshow/scene_message.h"
#include "logic/slideshow/slideshow_context.h"

namespace Client {

namespace {

// The own scenes: sign-in message, connect message, welcome picture, the reason's message.
constexpr int SignInMessage = 3;
constexpr int ConnectMessage = 4;
constexpr int Welcome = 5;
constexpr int ReasonMessage = 6;
// Their pictures: the message picture (JPEG) and the welcome picture (PNG).
constexpr unsigned MessagePicture = 135;
constexpr unsigned WelcomePicture = 138;

}  // namespace

Model::Model() = default;

Model::~Model() = default;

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

void Model::ShowOwnScene(int type) {
    const std::wstring reason =
        type == ReasonMessage ? Logic::NotConnectedReason(*this) : std::wstring();
    {
        // A message saying the same as the one shown stays (the reason is reported again at
        // every ask while the service is awaited).
        std::lock_guard<std::mutex> guard(ownLock_);
        if (type != Welcome && ownScene_.load() == type && ownReason_ == reason) {
            return;
        }
        ownReason_ = reason;
        ownScene_ = type;
    }
    ProviderModel::SetScene(
        type == ReasonMessage
            ? Logic::CreateReasonScene(*this, MessagePicture)
            : Logic::CreateScene(type, {}, 0, 0, type == Welcome ? WelcomePicture : MessagePicture,
                                 0));
}

int Model::MessageType() const {
    if (IsConnected()) {
        return SignInMessage;
    }
    return Logic::NotConnectedReason(*this).empty() ? ConnectMessage : ReasonMessage;
}

void Model::ShowWelcome() {
    ShowOwnScene(Welcome);
}

void Model::ShowMessage() {
    if (IsContextEmpty()) {
        ShowOwnScene(MessageType());
    }
}

void Model::OnConnectionChanged() {
    const int shown = ownScene_.load();
    if (shown == SignInMessage || shown == ConnectMessage || shown == ReasonMessage) {
        ShowMessage();
    }
}

void Model::SetScene(const std::shared_ptr<Logic::IScene>& scene) {
    if (!scene) {
        return;
    }
    if (ownScene_.exchange(0) != 0) {
        // An account's scene follows the own one: until its first photo it shows the status.
        auto status = std::make_shared<Logic::SceneMessage>(
            std::weak_ptr<Logic::IRecordCacheProvider>(), SigningInText, MessagePicture);
        ProviderModel::SetScene(status);
        std::lock_guard<std::mutex> guard(statusLock_);
        status_ = status;
    }
    ProviderModel::SetScene(scene);
}

void Model::OnSignedIn() {
    // The photo lists were read during the sign-in: the playlist's items are known (its view may
    // not have ordered them yet).
    const auto context = GetUserContext();
    const auto* holder =
        context ? dynamic_cast<const Logic::SlideshowContext*>(context->GetSlideshow()) : nullptr;
    const bool none =
        !holder || !holder->GetPlaylist() || holder->GetPlaylist()->GetModel()->GetItemCount() == 0;
    // A store held by another program is said first: its waiting photos are not shown yet.
    const std::wstring busy = context ? context->GetStoreBusyNote() : std::wstring();
    std::lock_guard<std::mutex> guard(statusLock_);
    if (const auto status = status_.lock()) {
        status->SetText(!busy.empty() ? busy : none ? NoPhotosText : LoadingPhotosText);
    }
}

std::wstring Model::StatusText() const {
    std::lock_guard<std::mutex> guard(statusLock_);
    const auto status = status_.lock();
    return status ? status->GetText() : std::wstring();
}

void Model::RemoveScene() {
    // The withdrawn account's picture gives way to the message, never to a black window.
    ShowOwnScene(MessageType());
}

}  // namespace Client
