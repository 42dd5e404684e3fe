#pragma once
// The empty-list view of My Photos (view 1003): a white 400 x 100 panel with "No Photos Added"
// and how to add some, centred over the photo list. It posts no commands. Owns its labels (Qt
// children). Interface thread.
#include <QString>

#include "client/views/my/list_overlay.h"
#include "logic/account/jobs/view_ids.h"

namespace Client {

class PhotoNotSharedView : public ListOverlay {
    Q_OBJECT
public:
    static constexpr int ViewId = Logic::ViewId::PhotoNotShared;

    PhotoNotSharedView(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller);

    void Layout() override;
    // No buttons: the dialog keys give nothing.
    void Command(int /*id*/) override {}

protected:
    void PaintOver(QPainter& painter) override;

private:
    QLabel* hint_;
};

}  // namespace Client
