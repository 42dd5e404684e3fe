#pragma once
// The upload-now overlay of My Photos (view 1002): consent to send copies of waiting photos; posts
// 134, 199 and 201, or 201 on Close. It talks back to the view that holds it only through
// Posted(command). Owns its controls (Qt children). Interface thread; event handlers called
// elsewhere re-post themselves.
#include <QString>

#include "client/component_view.h"

namespace Client {

class UploadNowView : public ComponentView {
    Q_OBJECT
public:
    static constexpr int ViewId = 1002;

    UploadNowView(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller);

signals:
    // A command for the view that holds this one (the design's WM_COMMAND to the parent).
    void Posted(int command);
};

}  // namespace Client
