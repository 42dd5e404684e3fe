#pragma once
// The common part of the overlays the photo list lays over itself (empty list, title, upload
// now, media limit): an OverlayView that centres itself over the widget holding it whenever it
// is shown or that widget is resized, and that talks back only by posting commands (Posted,
// which the holder connects queued). Labels whose text outgrows its place get a smaller font.
// Owns its controls (Qt children). Interface thread; an
// expired model leaves the layout as it is.
#include <QPointer>
#include <initializer_list>

#include "client/views/overlay_view.h"

namespace Client {

class ListOverlay : public OverlayView {
    Q_OBJECT
public:
    ListOverlay(std::weak_ptr<Model> model, int viewId, std::weak_ptr<Logic::Controller> controller,
                int backgroundPicture);

signals:
    // A command for the view that holds this one (the design's WM_COMMAND to the parent).
    void Posted(int command);

protected:
    // Posts the commands to the holder, in order.
    void Post(std::initializer_list<int> commands);
    // Gives each label of the view the font it was made with, made smaller only as far as its
    // text needs to fit the label's place (wrapped where the label wraps).
    void FitLabels();

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QPointer<QWidget> watched_;  // the holder whose resizing centres the view again
};

}  // namespace Client
