#pragma once
// The photo list of My Photos (control 137): the account's own photos as tiles, adding photos
// (picker or drop) with one title, uploads, titles, rotation and deletion of the selected photos,
// and the overlays of the upload flow laid over it. Talks to the panel through Command (from the
// panel) and Posted (to the panel). Owns its controls and overlays (Qt children). Interface
// thread; event handlers called elsewhere re-post themselves.
#include <QKeyEvent>
#include <QString>

#include "client/component_view.h"

namespace Client {

class MyLumivaleMyPhotosList : public ComponentView {
    Q_OBJECT
public:
    static constexpr int ControlId = 137;

    MyLumivaleMyPhotosList(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller);

    // Lists the account's own photos again.
    void Refresh();
    // A command from the panel (133 delete, 190 add photos, 32800/32801 rotate, 32806 select all,
    // 32808 delete key).
    void Command(int id);
    // The title shared by every selected photo, or empty when they differ.
    QString GetSelectionTitle() const;
    // Gives the selected photos the title (those whose title differs).
    void SetSelectionTitle(const QString& title);
    // The keys of the overlay shown over the list; true when it took the key.
    bool PreTranslateOverlayKey(const QKeyEvent& event);

signals:
    // A command for the panel (1033: the selection changed).
    void Posted(int command);
};

}  // namespace Client
