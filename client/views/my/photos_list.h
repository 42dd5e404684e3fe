#pragma once
// The photo list of My Photos (control 137): the account's own photos as tiles, adding photos
// (picker or drop) with one title, uploads, titles, rotation and deletion of the selected photos,
// and the overlays of the upload flow laid over it. Talks to the panel through Command (from the
// panel) and Posted (to the panel). Owns its controls and overlays (Qt children). Interface
// thread; event handlers called elsewhere re-post themselves. It subscribes to the model's events
// while it lives. A missing model or controller makes an operation stop without a message; an
// unreadable thumbnail gives a placeholder tile.
#include <QKeyEvent>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "client/component_view.h"
#include "client/views/my/media_limit_view.h"
#include "client/views/my/photo_not_shared_view.h"
#include "client/views/my/photo_tile_model.h"
#include "client/views/my/photo_title_invite_view.h"
#include "client/views/my/upload_now_view.h"

class QListView;
class QMenu;
class QMessageBox;

namespace Logic {
class Record;
class RecordStream;
class UserContext;
}  // namespace Logic

namespace Client {

class MyLumivaleMyPhotosList : public ComponentView {
    Q_OBJECT
public:
    static constexpr int ControlId = 137;
    static constexpr int SelectionChanged = 1033;
    // The Delete key's command, from the panel's accelerators.
    static constexpr int DeleteKeyCommand = 32808;

    MyLumivaleMyPhotosList(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller);
    ~MyLumivaleMyPhotosList() override;

    // Lists the account's own photos again; their tiles are drawn as they are shown.
    void Refresh();
    // Lets go of every row and drawn tile (My Lumivale closed); the next Refresh lists again.
    void Release();
    // A command from the panel (133 delete, 190 add photos, 32800/32801 rotate, 32806 select all,
    // 32808 delete key) or from an overlay (191 finished, 195 upload every waiting photo, 197
    // cancel adding, 199 upload the selection, 200/201 close).
    void Command(int id);
    // The title shared by every selected photo, or empty when they differ.
    QString GetSelectionTitle() const;
    // The photos of the selected tiles, in list order (tiles still uploading have none).
    std::vector<std::shared_ptr<Logic::Record>> SelectedRecords() const;
    // Gives the selected photos the title (those whose title differs).
    void SetSelectionTitle(const QString& title);
    // The keys of the overlay shown over the list; true when it took the key.
    bool PreTranslateOverlayKey(const QKeyEvent& event);

    // The photo picker ("Add Photos"); Client::PickPhotosInLastFolder unless replaced.
    using Picker = std::function<QStringList(QWidget* owner)>;
    void SetPhotoPicker(Picker picker) { picker_ = std::move(picker); }
    // The context menu for the current selection and connection state (not shown).
    QMenu* MakeContextMenu();

    // Up to this many photos are listed at once; more are listed on the tiles' worker, this many
    // first.
    static constexpr std::size_t kListedAtOnce = 5000;
    void SetListedAtOnce(std::size_t photos) { listedAtOnce_ = photos; }

    QListView* View() const { return view_; }
    photo_tiles::TileModel* Tiles() const { return tiles_; }
    int TileCount() const;
    // The stream of a row; null when there is none.
    std::shared_ptr<Logic::RecordStream> StreamAt(int row) const;
    // The files waiting for their title.
    const QStringList& PendingFiles() const { return pending_; }
    // The overlay shown now; null when none is.
    ComponentView* ShownOverlay() const;
    PhotoTitleInviteView* TitleOverlay() const { return title_.data(); }
    MediaLimitView* MediaLimitOverlay() const { return mediaLimit_.data(); }
    UploadNowView* UploadNowOverlay() const { return uploadNow_.data(); }
    PhotoNotSharedView* EmptyOverlay() const { return empty_.data(); }

    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::RecordPutSucceeded& event) override;
    void OnEvent(const Logic::Event::RecordPutFailed& event) override;
    void OnEvent(const Logic::Event::RecordDelSucceeded& event) override;
    // Photos of the account deleted elsewhere (a poll or a fetch found them gone): their rows go.
    void OnEvent(const Logic::Event::RecordsGone& event) override;
    // Photos of the account added elsewhere (a read of its list took them): their rows come
    // after the others.
    void OnEvent(const Logic::Event::RecordsAdded& event) override;
    void OnEvent(const Logic::Event::RecordStreamGetSucceeded& event) override;
    void OnEvent(const Logic::Event::RecordStreamGetFailed& event) override;
    void OnEvent(const Logic::Event::RecordUpdateAttributesSucceeded& event) override;
    void OnEvent(const Logic::Event::RecordUpdateAttributesFailed& event) override;
    void OnEvent(const Logic::Event::RecordDescriptionUpdateSucceeded& event) override;
    void OnEvent(const Logic::Event::RecordDescriptionUpdateFailed& event) override;
    // A batch belongs to the account that chose it: a sign-out (and another account's sign-in)
    // closes the files waiting for their title, the title typed and the offer to upload the
    // waiting photos; none of them reaches the next account, and the photos of an upload already
    // begun stay waiting in the store of the account that began it.
    void OnEvent(const Logic::Event::AccountLogOutSucceeded& event) override;
    void OnEvent(const Logic::Event::AccountLogInSucceeded& event) override;

signals:
    // A command for the panel (1033: the selection changed).
    void Posted(int command);
    // The user confirmed the deletion of `count` photos; their removals are queued next.
    void DeletionAsked(int count);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // A value changed here before its job, with the value to put back if the job fails.
    struct Undo {
        std::weak_ptr<Logic::Record> record;
        std::wstring before;
        int inFlight = 0;
    };
    using UndoMap = std::map<const Logic::Record*, Undo>;

    // Listing and tiles.
    void Refill();
    // Rows are listed: the first is chosen unless one is; once all are (`whole`), the overlays
    // follow and the changes held back apply.
    void Listed(bool whole);
    // Holds a change of the rows back while they are being listed; false when none are.
    bool DeferWhileListing(std::function<void()> change);
    // The rows' part of a photo's upload (`waited`: a listed photo that waited for it), of a
    // deletion and of a rotation put back.
    void PutListed(const std::shared_ptr<Logic::RecordStream>& stream, bool waited);
    void RemoveListed(const std::shared_ptr<Logic::Record>& removed, const std::wstring& guid);
    // Takes off the rows of the records (kept alive by the event that named them).
    void RemoveGone(const std::shared_ptr<std::vector<std::shared_ptr<Logic::Record>>>& gone);
    // Adds rows for those of the records that the account holds and no row lists yet.
    void AppendAdded(const std::shared_ptr<std::vector<std::shared_ptr<Logic::Record>>>& added);
    void RedrawRecord(const std::shared_ptr<Logic::Record>& record);
    std::shared_ptr<Logic::UserContext> Context() const;
    // Where the row's tile is drawn from (its local thumbnail, else the placeholder while its
    // download, asked for once, runs).
    std::optional<photo_tiles::TileModel::Source> TileSource(
        const photo_tiles::TileModel::Tile& tile);
    void UpdateThumbnail(int row);
    void AppendThumbnail(const std::shared_ptr<Logic::RecordStream>& stream);
    void RedrawStream(const std::shared_ptr<Logic::RecordStream>& stream);
    // Takes off the tiles of photos the account no longer holds (another record of the photo
    // took their place).
    void DropTilesNotHeld();
    bool TakeRequestedThumbnail(int id);
    // The selected rows in list order.
    std::vector<int> SelectedRows() const;
    bool IsOnline() const;
    bool IsGuest() const;

    // Commands.
    void SelectAll();
    void DeleteSelected();
    bool ConfirmDelete(int count);
    void AddPhotos();
    void AddFiles(const QStringList& paths);
    void StartUpload();
    void CancelAdd();
    void UploadSelected();
    void UploadWaiting();
    // Sends those of the records that wait for their upload, in order.
    void UploadIfWaiting(const std::vector<std::shared_ptr<Logic::Record>>& records);
    static void TakeOffPending(const std::wstring& file);
    void RotateSelected(int delta);
    void ShowSelectedPhoto();
    void ShowContextMenu(const QPoint& pos);
    void OnSelectionChanged();

    // Undo of rotations and titles whose job failed.
    static void Remember(UndoMap& undo, const std::shared_ptr<Logic::Record>& record,
                         const std::wstring& before);
    static void Confirmed(UndoMap& undo, const std::shared_ptr<Logic::Record>& record);
    // The value to put back; false when nothing was remembered for the record.
    static bool TakeUndo(UndoMap& undo, const std::shared_ptr<Logic::Record>& record,
                         std::wstring& before);

    // Overlays.
    template <class OverlayView>
    OverlayView* EnsureOverlay(QPointer<OverlayView>& overlay);
    void ArrangeOverlays();
    void UpdateEmptyOverlay();
    void ShowTitleOverlay();
    void ShowUploadNowOverlay();
    void CloseBatch();

    QListView* view_;
    photo_tiles::TileModel* tiles_;
    QTimer selectionTimer_;
    Picker picker_;
    QStringList pending_;
    std::wstring batchOwner_;  // the account whose batch pending_ is
    std::set<int> requested_;
    std::size_t listedAtOnce_ = kListedAtOnce;
    std::vector<std::function<void()>> deferred_;
    // The rows are a listing of the account's photos (from Refresh until Release).
    bool listed_ = false;
    UndoMap rotations_;
    UndoMap titles_;
    QPointer<MediaLimitView> mediaLimit_;
    QPointer<PhotoNotSharedView> empty_;
    QPointer<PhotoTitleInviteView> title_;
    QPointer<UploadNowView> uploadNow_;
    QPointer<QMessageBox> refusedBox_;
    bool titleWanted_ = false;
    bool emptyWanted_ = false;
    bool mediaLimitWanted_ = false;
    bool uploadNowWanted_ = false;
};

}  // namespace Client
