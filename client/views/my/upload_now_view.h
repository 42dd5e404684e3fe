#pragma once
// The upload-now overlay of My Photos (view 1002): consent to send copies of the photos waiting
// for their upload. "Upload Photos Now" (and Enter) posts 195 (upload every waiting photo of the
// list, leaving the selection as it is) and 201 (dismiss); Close (and Escape) posts 201. Owns its
// controls (Qt children; the buttons also through shared pointers). Interface thread.
#include <QString>

#include "client/views/my/list_overlay.h"
#include "logic/account/jobs/view_ids.h"

namespace Client {

class UploadNowView : public ListOverlay {
    Q_OBJECT
public:
    static constexpr int ViewId = Logic::ViewId::UploadNow;
    enum Control : int { UploadButton = 1, CloseButton = 2 };
    enum Posts : int { UploadWaiting = 195, Dismiss = 201 };

    UploadNowView(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller);

    void Layout() override;
    void Command(int id) override;

private:
    GdiUIEmphasizedButton* upload_;
    GdiUIEmphasizedButton* close_;
};

}  // namespace Client
