#include "client/model.h"

#include "client/update_context.h"
#include "client/window_state.h"
#include "core/log/logger.h"

namespace Client {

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

}  // namespace Client
