#pragma once
// The client's provider: the shared provider of both programs plus the update context, the stack
// of saved application states and the bars-shown flag. The state stack and PanelsShown belong to
// the user-interface thread; the rest may be used from any thread. Nothing here throws on its
// own account.
#include <deque>
#include <memory>

#include "client/common/provider_model.h"

namespace Client {

class ApplicationState;
class UpdateContext;

class Model : public ProviderModel {
public:
    Model();
    ~Model() override;

    void SetUpdateContext(const std::shared_ptr<UpdateContext>& update);
    bool IsUpdateDownloading() const;

    // The saved state on top of the stack (it stays there); empty (logged) when none.
    std::shared_ptr<ApplicationState> RestoreState();
    void PushState(const std::shared_ptr<ApplicationState>& state);

    // Whether the bars over the canvas are shown (user-interface thread).
    bool PanelsShown = true;

private:
    std::shared_ptr<UpdateContext> update_;
    std::deque<std::shared_ptr<ApplicationState>> stateStack_;
};

}  // namespace Client
