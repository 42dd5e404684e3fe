#pragma once
// The title view of My Photos (view 1010): the title edit of the selected photos and a busy
// animation while a title is sent; posts 1034 when a typed title is due. It talks back to the view
// that holds it only through Posted(command). Owns its controls (Qt children). Interface thread;
// event handlers called elsewhere re-post themselves.
#include <QString>

#include "client/component_view.h"

namespace Client {

class MyLumivaleMyPhotosDescription : public ComponentView {
    Q_OBJECT
public:
    static constexpr int ViewId = 1010;

    MyLumivaleMyPhotosDescription(std::weak_ptr<Model> model,
                                  std::weak_ptr<Logic::Controller> controller);

    // The edit's whole text, and the text the panel shows for a new selection.
    QString GetTitleText() const;
    void SetTitleText(const QString& text);

private:
    QString title_;

signals:
    // A command for the view that holds this one (the design's WM_COMMAND to the parent).
    void Posted(int command);
};

}  // namespace Client
