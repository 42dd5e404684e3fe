/*
 * Shows the account's photos as tiles and keeps them in step with uploads, deletions, fetched
 * thumbnails and failed edits. Refill fills the tile model, at once or in two steps for a large
 * account, and Listed finishes the work; changes that arrive in between wait in deferred_ and run
 * afterwards. Event handlers first move to the interface thread through Repost, then change rows
 * or restore values from the undo maps. Overlays are governed by wanted flags, from which
 * ArrangeOverlays shows at most one. Selection changes and commands leave through Posted.
 */
#include "client/views/my/photos_list.h"

#include <QApplication>
#include <QListView>
#include <QResizeEvent>
#include <algorithm>

#include "client/model.h"
#include "client/views/my/media_limit_view.h"
#include "client/views/my/photo_folder.h"
#include "client/views/my/photo_not_shared_view.h"
#include "client/views/my/photo_tile_model.h"
#include "client/views/my/photo_tiles.h"
#include "client/views/my/photo_title_invite_view.h"
#include "client/views/my/tile_view.h"
#include "client/views/my/upload_now_view.h"
#include "core/format.h"
#include "core/log/logger.h"
#include "logic/account/context/remote_record_stream.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/controller.h"
#include "logic/account/jobs/upload_manager.h"
#include "logic/model/record.h"
#include "logic/model/record_stream.h"
#include "logic/model/record_stream_type.h"
#include "logic/store/record_cache.h"

namespace Client {

namespace {

using photo_tiles::TileModel;

// The service's refusal of an upload beyond the account's quota.
constexpr wchar_t kMediaLimitExceeded[] = L"MediaLimitExceeded";
// The failure reported for each upload the Cancel of the status strip dropped.
constexpr wchar_t kUploadCancelled[] = L"Upload cancelled.";

}  // namespace

MyLumivaleMyPhotosList::MyLumivaleMyPhotosList(std::weak_ptr<Model> model,
                                               std::weak_ptr<Logic::Controller> controller)
    : ComponentView(std::move(model), ControlId, std::move(controller)),
      view_(new photo_tiles::TileView(this)),
      tiles_(new TileModel(this)),
      picker_(&PickPhotosInLastFolder) {
    setAcceptDrops(true);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    setPalette(white);

    view_->setObjectName(QStringLiteral("photoList"));
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setPalette(white);
    // The inner view and its viewport refuse drops so that Qt offers a drag to this widget, which
    // accepts them.
    view_->setAcceptDrops(false);
    view_->viewport()->setAcceptDrops(false);
    view_->setDragEnabled(false);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    view_->setItemDelegate(new photo_tiles::TileDelegate(view_));
    view_->setModel(tiles_);
    tiles_->SetSourceOf([this](const TileModel::Tile& tile) { return TileSource(tile); });
    setFocusProxy(view_);

    selectionTimer_.setSingleShot(true);
    selectionTimer_.setInterval(100);
    connect(&selectionTimer_, &QTimer::timeout, this, [this] { emit Posted(SelectionChanged); });
    // This must follow setModel, which gives the view a new selection model; a connection made
    // earlier would listen to the old one.
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { OnSelectionChanged(); });
    connect(view_, &QListView::customContextMenuRequested, this,
            [this](const QPoint& pos) { ShowContextMenu(pos); });
    connect(view_, &QListView::doubleClicked, this, [this] { ShowSelectedPhoto(); });

    if (auto m = LockModel()) {
        m->Subscribe(this);
    }
}

MyLumivaleMyPhotosList::~MyLumivaleMyPhotosList() {
    if (auto m = LockModel()) {
        m->Unsubscribe(this);
    }
}

// Listing and tiles.

std::shared_ptr<Logic::UserContext> MyLumivaleMyPhotosList::Context() const {
    // Null stands both for an expired model and for a model without an account, so callers have
    // one case to test.
    const auto model = LockModel();
    if (!model || model->IsContextEmpty()) {
        return nullptr;
    }
    return model->GetUserContext();
}

bool MyLumivaleMyPhotosList::IsOnline() const {
    const auto model = LockModel();
    return model && model->IsConnected();
}

bool MyLumivaleMyPhotosList::IsGuest() const {
    const auto context = Context();
    // Having no account at all counts as being a guest.
    return !context || context->IsGuest();
}

void MyLumivaleMyPhotosList::Refresh() {
    Refill();
    ArrangeOverlays();
}

void MyLumivaleMyPhotosList::Refill() {
    if (!LockModel()) {
        return;
    }
    // Changes still waiting belonged to an earlier listing; this one copies the records afresh.
    deferred_.clear();
    listed_ = true;
    const auto context = Context();
    const auto records = context ? context->GetRecords() : nullptr;
    // Without an account or its records the list is emptied and reported as whole, which brings up
    // the empty overlay.
    if (!records) {
        tiles_->Reset({});
        Listed(true);
        return;
    }
    // The account's own photos in the order they were added: pointers only. A row's thumbnail
    // stream is looked up when the row is first painted, so the listing reads no photo's streams.
    const auto lister = [records, uid = context->GetUid()](std::size_t most) {
        // A limit of 0 means all the records. The lambda holds the records and the uid by value
        // and does not touch this view, so it can run on the worker.
        const Logic::UserContext::RecordList listed =
            most == 0 ? records->CopyRecordsOf(uid) : records->CopyRecordsOf(uid, most);
        std::vector<TileModel::Tile> tiles;
        tiles.reserve(listed.size());
        for (const auto& record : listed) {
            if (record) {
                tiles.push_back({nullptr, 0, record});
            }
        }
        return tiles;
    };
    // A reference is taken on every photo: a large account's are taken on the worker, the first
    // screens of rows shown first and the rest added when they come.
    if (records->CountRecords(context->GetUid(), false) <= listedAtOnce_) {
        tiles_->Reset(lister(0));
        Listed(true);
    } else {
        tiles_->ListLater([lister, head = listedAtOnce_] { return lister(head); },
                          [lister] { return lister(0); }, [this](bool whole) { Listed(whole); });
        // This takes down an empty overlay left from before, since no rows yet does not mean no
        // photos while a listing runs.
        UpdateEmptyOverlay();
    }
}

// Can run first for the opening rows (whole false) and again for the complete list. The first tile
// is selected only if nothing is, so the second call leaves a selection made in between alone.
void MyLumivaleMyPhotosList::Listed(bool whole) {
    if (TileCount() > 0 && !view_->selectionModel()->hasSelection()) {
        view_->selectionModel()->select(tiles_->index(0), QItemSelectionModel::ClearAndSelect);
        // NoUpdate moves the current index, from which the keyboard moves on, without changing the
        // selection just made.
        view_->selectionModel()->setCurrentIndex(tiles_->index(0), QItemSelectionModel::NoUpdate);
    }
    UpdateEmptyOverlay();
    // The steps below look through all the tiles and replay changes against them, so they wait for
    // the complete list.
    if (!whole) {
        return;
    }
    const auto context = Context();
    if (context && !context->IsGuest()) {
        for (const auto& tile : tiles_->Tiles()) {
            // One photo still waiting is enough to offer the upload, so the search stops at the
            // first.
            if (tile.record->IsUploadPending()) {
                ShowUploadNowOverlay();
                break;
            }
        }
    }
    // The changes that came while the rows were being listed, in the order they came.
    for (const auto& change : std::exchange(deferred_, {})) {
        change();
    }
    ArrangeOverlays();
}

// True means the change was stored and the caller must return at once. Callers pass a lambda that
// calls them again with the same arguments, so the whole method runs from the start once the rows
// are there.
bool MyLumivaleMyPhotosList::DeferWhileListing(std::function<void()> change) {
    if (!tiles_->IsListing()) {
        return false;
    }
    deferred_.push_back(std::move(change));
    return true;
}

int MyLumivaleMyPhotosList::TileCount() const {
    return tiles_->rowCount();
}

std::shared_ptr<Logic::RecordStream> MyLumivaleMyPhotosList::StreamAt(int row) const {
    return row >= 0 && row < TileCount() ? tiles_->At(row).stream : nullptr;
}

// Forgetting the requests lets the next listing ask again for thumbnails that are still missing.
// An answer to an old request is then ignored, because RedrawStream no longer finds its id.
void MyLumivaleMyPhotosList::Release() {
    listed_ = false;
    tiles_->Release();
    deferred_.clear();
    requested_.clear();
}

// Gives the model what it needs to draw a tile: rotation, pending state and the path of a local
// picture. A tile with no stream or record gets an empty source. If the file is not there yet the
// path stays empty, and RedrawStream draws the tile again when the fetch succeeds.
std::optional<TileModel::Source> MyLumivaleMyPhotosList::TileSource(const TileModel::Tile& tile) {
    const auto& stream = tile.stream;
    const auto record = stream ? stream->GetParent() : nullptr;
    if (!record) {
        return TileModel::Source{};
    }
    TileModel::Source source;
    source.rotation = photo_tiles::ParseRotation(record->GetAttribute(L"rotation"));
    source.pending = record->IsUploadPending();
    // Only the local file is read: a missing or empty one is fetched by a job, asked for once.
    const std::wstring link = stream->GetLocalLink();
    if (stream->IsAvailable() && Logic::IsFetchedFile(link)) {
        source.path = photo_tiles::ToQtPath(link);
    } else if (requested_.count(tile.id) == 0) {
        // The id is noted only when there is a controller to ask; otherwise a later call for this
        // tile tries again. It is noted before the request, so the answer finds it.
        if (const auto controller = LockController()) {
            requested_.insert(tile.id);
            controller->RecordStreamGet(stream);
        }
    }
    return source;
}

void MyLumivaleMyPhotosList::UpdateThumbnail(int row) {
    tiles_->Redraw(row);
}

// A stream that already has a row is not added again, so a photo reported twice keeps one tile.
void MyLumivaleMyPhotosList::AppendThumbnail(const std::shared_ptr<Logic::RecordStream>& stream) {
    if (!stream || tiles_->RowOfStream(*stream) >= 0) {
        return;
    }
    tiles_->Append({stream, stream->GetId(), stream->GetParent()});
}

// Answers this view did not ask for are ignored. The id is used up by the check, so a second
// answer for the same stream does nothing until the thumbnail is requested again.
void MyLumivaleMyPhotosList::RedrawStream(const std::shared_ptr<Logic::RecordStream>& stream) {
    if (!stream || !TakeRequestedThumbnail(stream->GetId())) {
        return;
    }
    const int row = tiles_->RowOf(stream->GetId());
    // The photo may have lost its row between the request and the answer; that is logged and
    // otherwise harmless to the list.
    if (row < 0) {
        core::log::write(2,
                         core::format(L"MyLumivaleMyPhotosList RecordStreamGetSucceeded Routine: "
                                      L"no listitem was found with the specified param (%d).",
                                      stream->GetId()));
        return;
    }
    UpdateThumbnail(row);
}

bool MyLumivaleMyPhotosList::TakeRequestedThumbnail(int id) {
    return requested_.erase(id) != 0;
}

std::vector<int> MyLumivaleMyPhotosList::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : view_->selectionModel()->selectedIndexes()) {
        rows.push_back(index.row());
    }
    // Qt returns the selected indexes in no set order; sorting puts them in the order of the
    // tiles.
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<std::shared_ptr<Logic::Record>> MyLumivaleMyPhotosList::SelectedRecords() const {
    std::vector<std::shared_ptr<Logic::Record>> records;
    for (const int row : SelectedRows()) {
        if (auto record = tiles_->At(row).stream->GetParent()) {
            records.push_back(std::move(record));
        }
    }
    return records;
}

// A running timer is not restarted, so a burst gives one post about 100 ms after its first change.
// Changes at 0, 40 and 90 ms give one post near 100 ms; a change at 150 ms starts a new wait.
void MyLumivaleMyPhotosList::OnSelectionChanged() {
    if (!selectionTimer_.isActive()) {
        selectionTimer_.start();
    }
}

// Events.

// A batch's ended file leaves the pending list; a waiting photo's upload (no file) is taken off by
// the panel, which counts the run.
void MyLumivaleMyPhotosList::TakeOffPending(const std::wstring& file) {
    if (!file.empty()) {
        Logic::upload_manager::instance()->Remove(file);
    }
}

void MyLumivaleMyPhotosList::OnEvent(const Logic::Event::RecordPutSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    // This comes before the record is checked, so the file leaves the pending list even when the
    // event carries no record.
    TakeOffPending(event.GetFile());
    const auto record = event.GetRecord();
    if (!record) {
        return;
    }
    const auto stream = record->GetStream(Logic::RecordStreamType::Thumb);
    // An empty file name marks a listed photo that waited for its upload; a file name marks a new
    // photo of a batch.
    PutListed(stream, event.GetFile().empty());
}

void MyLumivaleMyPhotosList::PutListed(const std::shared_ptr<Logic::RecordStream>& stream,
                                       bool waited) {
    if (DeferWhileListing([this, stream, waited] { PutListed(stream, waited); })) {
        return;
    }
    if (waited) {
        // A listed photo that waited for its upload: drawn again, without stripes. When the
        // service had it already, one record of it gave way to the other: its tile goes.
        if (tiles_->RowOfStream(*stream) < 0) {
            AppendThumbnail(stream);  // the listed photo that took the waiting one's place
        } else {
            // RedrawStream acts only on requested ids, so the id is entered here as if the
            // thumbnail had been asked for.
            requested_.insert(stream->GetId());
            RedrawStream(stream);
        }
        DropTilesNotHeld();
        return;
    }
    // A read of the account's list may have taken the photo first (another record of it): its
    // row came with that read.
    const auto context = Context();
    const auto record = stream ? stream->GetParent() : nullptr;
    // If the account holds another, non-empty record for this photo, that record already has its
    // row, and adding this one would show the photo twice.
    if (const auto held = context && record ? context->FindRecord(record) : nullptr;
        held && !held->IsEmpty() && held != record) {
        return;
    }
    AppendThumbnail(stream);
    UpdateEmptyOverlay();
}

void MyLumivaleMyPhotosList::OnEvent(const Logic::Event::RecordPutFailed& event) {
    if (Repost(event)) {
        return;
    }
    TakeOffPending(event.GetFile());
    // A refusal for quota empties the pending list, cancels the uploads and raises the overlay.
    // Failures that then arrive as "Upload cancelled." match neither branch, so the overlay stays;
    // any other failure message lowers it.
    if (event.GetMessage() == kMediaLimitExceeded) {
        Logic::upload_manager::instance()->Clear();
        const auto controller = LockController();
        if (!controller) {
            return;
        }
        controller->CancelUploads();
        MediaLimitView* overlay = EnsureOverlay(mediaLimit_);
        if (overlay == nullptr) {
            return;
        }
        overlay->UpdateText();
        mediaLimitWanted_ = true;
    } else if (event.GetMessage() != kUploadCancelled) {
        // The uploads dropped after a refusal keep the media-limit overlay up.
        mediaLimitWanted_ = false;
    }
    ArrangeOverlays();
}

void MyLumivaleMyPhotosList::OnEvent(const Logic::Event::RecordDelSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    RemoveListed(event.GetRecord(), event.GetGuid());
}

void MyLumivaleMyPhotosList::RemoveListed(const std::shared_ptr<Logic::Record>& removed,
                                          const std::wstring& guid) {
    // During a listing the row may not be there yet, or may still come from the worker, so the
    // removal waits until the rows are complete.
    if (DeferWhileListing([this, removed, guid] { RemoveListed(removed, guid); })) {
        return;
    }
    // The listed record itself is found by its address; only when it is not listed is each
    // row's guid read, for another record of the photo.
    const auto& tiles = tiles_->Tiles();
    const bool listed = std::any_of(tiles.begin(), tiles.end(), [&](const TileModel::Tile& tile) {
        return tile.record && tile.record == removed;
    });
    // Going from the last row to the first keeps the remaining row numbers valid while rows are
    // removed: if rows 2 and 5 match, 5 goes first and the other is still row 2.
    for (int row = TileCount() - 1; row >= 0; --row) {
        const auto& record = tiles_->Tiles()[static_cast<std::size_t>(row)].record;
        if (record && (listed ? record == removed : record->GetGuid() == guid)) {
            tiles_->Remove(row);
        }
    }
    UpdateEmptyOverlay();
}

void MyLumivaleMyPhotosList::OnEvent(const Logic::Event::RecordStreamGetSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    RedrawStream(event.GetStream());
}

void MyLumivaleMyPhotosList::OnEvent(const Logic::Event::RecordStreamGetFailed& event) {
    if (Repost(event)) {
        return;
    }
    // The id is released without a redraw, so the thumbnail can be requested again the next time
    // the tile's source is asked for.
    if (const auto stream = event.GetStream()) {
        TakeRequestedThumbnail(stream->GetId());
    }
}

void MyLumivaleMyPhotosList::OnEvent(const Logic::Event::RecordUpdateAttributesSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    Confirmed(rotations_, event.GetRecord());
}

void MyLumivaleMyPhotosList::OnEvent(const Logic::Event::RecordUpdateAttributesFailed& event) {
    if (Repost(event)) {
        return;
    }
    const auto record = event.GetRecord();
    std::wstring before;
    // False means that this view remembers no earlier value for the record, for example because
    // the change was made elsewhere; the rotation is then left alone.
    if (!TakeUndo(rotations_, record, before)) {
        return;
    }
    record->SetAttribute(L"rotation", before);
    RedrawRecord(record);
}

void MyLumivaleMyPhotosList::RedrawRecord(const std::shared_ptr<Logic::Record>& record) {
    if (DeferWhileListing([this, record] { RedrawRecord(record); })) {
        return;
    }
    for (int row = 0; row < TileCount(); ++row) {
        if (tiles_->Tiles()[static_cast<std::size_t>(row)].record == record) {
            UpdateThumbnail(row);
        }
    }
}

void MyLumivaleMyPhotosList::OnEvent(const Logic::Event::AccountLogOutSucceeded& event) {
    if (!Repost(event)) {
        CloseBatch();
    }
}

void MyLumivaleMyPhotosList::OnEvent(const Logic::Event::AccountLogInSucceeded& event) {
    // The same account signing in again (the connection came back) keeps its batch.
    if (!Repost(event) && event.GetLogin() != batchOwner_) {
        CloseBatch();
    }
}

// Ends the batch and everything offered for it. The media limit and empty overlays keep their
// flags, so ArrangeOverlays may bring up one of them in place of the title.
void MyLumivaleMyPhotosList::CloseBatch() {
    pending_.clear();
    titleWanted_ = false;
    if (title_) {
        title_->SetPhotoCount(0);
    }
    uploadNowWanted_ = false;
    ArrangeOverlays();
}

void MyLumivaleMyPhotosList::OnEvent(const Logic::Event::RecordDescriptionUpdateSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    Confirmed(titles_, event.GetRecord());
}

void MyLumivaleMyPhotosList::OnEvent(const Logic::Event::RecordDescriptionUpdateFailed& event) {
    if (Repost(event)) {
        return;
    }
    const auto record = event.GetRecord();
    std::wstring before;
    if (!TakeUndo(titles_, record, before)) {
        return;
    }
    record->SetDescription(before);
    // The panel shows the selection's title again.
    OnSelectionChanged();
}

// Keeps the value from before the first unconfirmed change and counts the changes on their way.
// Rotating from 0 to 90 and then to 180 stores 0 once with a count of 2; the second call does not
// replace the stored value with 90.
void MyLumivaleMyPhotosList::Remember(UndoMap& undo, const std::shared_ptr<Logic::Record>& record,
                                      const std::wstring& before) {
    auto found = undo.find(record.get());
    // The map is keyed by address, and a new record can get the address of a destroyed one. An
    // expired entry is therefore replaced and not counted on.
    if (found == undo.end() || found->second.record.expired()) {
        found = undo.insert_or_assign(record.get(), Undo{record, before, 0}).first;
    }
    ++found->second.inFlight;
}

void MyLumivaleMyPhotosList::Confirmed(UndoMap& undo,
                                       const std::shared_ptr<Logic::Record>& record) {
    const auto found = undo.find(record.get());
    // The earlier value is dropped only when the last change on its way is confirmed; until then a
    // failure can still need it.
    if (found != undo.end() && --found->second.inFlight <= 0) {
        undo.erase(found);
    }
}

bool MyLumivaleMyPhotosList::TakeUndo(UndoMap& undo, const std::shared_ptr<Logic::Record>& record,
                                      std::wstring& before) {
    const auto found = undo.find(record.get());
    // Comparing the held record with the one asked for keeps a value stored for a destroyed record
    // from reaching a new one at the same address.
    if (!record || found == undo.end() || found->second.record.lock() != record) {
        return false;
    }
    before = found->second.before;
    // The whole entry goes with the first failure, so further failures of changes already on their
    // way restore nothing more.
    undo.erase(found);
    return true;
}

// Overlays.

template <class OverlayView>
OverlayView* MyLumivaleMyPhotosList::EnsureOverlay(QPointer<OverlayView>& overlay) {
    // Overlays are made on first use and kept. The QPointer becomes null if the overlay is
    // destroyed, and the next call then makes a new one.
    if (overlay) {
        return overlay.data();
    }
    const auto model = LockModel();
    const auto controller = LockController();
    if (!model || !controller) {
        return nullptr;
    }
    overlay = new OverlayView(model, controller);
    overlay->setParent(this);
    // It stays hidden until ArrangeOverlays chooses it.
    overlay->hide();
    // The queued connection runs Command after the overlay's own handler has returned, so the
    // command can hide or replace the overlay without pulling it from under that handler.
    connect(
        overlay.data(), &OverlayView::Posted, this, [this](int id) { Command(id); },
        Qt::QueuedConnection);
    return overlay.data();
}

void MyLumivaleMyPhotosList::ArrangeOverlays() {
    // In priority order: media limit, upload now, title, empty list.
    const std::pair<ComponentView*, bool> order[] = {
        {mediaLimit_.data(), mediaLimitWanted_},
        {uploadNow_.data(), uploadNowWanted_},
        {title_.data(), titleWanted_},
        {empty_.data(), emptyWanted_},
    };
    bool shown = false;
    for (const auto& [overlay, wanted] : order) {
        // The first wanted overlay that exists wins. With upload now and title both wanted, upload
        // now is shown and title hidden; title keeps its flag and appears once upload now is no
        // longer wanted. A wanted overlay that could not be made does not block those after it.
        const bool show = wanted && !shown && overlay != nullptr;
        shown = shown || show;
        if (overlay != nullptr) {
            PlaceChild(overlay, 0, 0, show, -1, -1);
        }
    }
}

ComponentView* MyLumivaleMyPhotosList::ShownOverlay() const {
    for (ComponentView* overlay : std::initializer_list<ComponentView*>{
             mediaLimit_.data(), uploadNow_.data(), title_.data(), empty_.data()}) {
        // isVisibleTo tells whether the overlay would show if this list did, so the answer holds
        // even while the list itself is hidden.
        if (overlay != nullptr && overlay->isVisibleTo(this)) {
            return overlay;
        }
    }
    return nullptr;
}

void MyLumivaleMyPhotosList::UpdateEmptyOverlay() {
    if (TileCount() > 0 || tiles_->IsListing()) {
        emptyWanted_ = false;
    } else {
        // The result is not checked here: if the overlay could not be made, its pointer stays null
        // and ArrangeOverlays passes over it.
        EnsureOverlay(empty_);
        emptyWanted_ = true;
    }
    ArrangeOverlays();
}

void MyLumivaleMyPhotosList::ShowTitleOverlay() {
    // A title is asked for only while picked photos are waiting for one.
    if (pending_.isEmpty()) {
        return;
    }
    PhotoTitleInviteView* overlay = EnsureOverlay(title_);
    if (overlay == nullptr) {
        return;
    }
    overlay->SetPhotoCount(static_cast<unsigned>(pending_.size()));
    titleWanted_ = true;
    ArrangeOverlays();
}

void MyLumivaleMyPhotosList::ShowUploadNowOverlay() {
    if (EnsureOverlay(uploadNow_) == nullptr) {
        return;
    }
    uploadNowWanted_ = true;
    ArrangeOverlays();
}

bool MyLumivaleMyPhotosList::PreTranslateOverlayKey(const QKeyEvent& event) {
    ComponentView* overlay = ShownOverlay();
    QWidget* focus = QApplication::focusWidget();
    // The overlay gets the key only while the focus is inside it; otherwise the key is left to the
    // caller, even with an overlay showing.
    if (overlay == nullptr || focus == nullptr || !overlay->isAncestorOf(focus)) {
        return false;
    }
    return overlay->PreTranslateKey(event);
}

void MyLumivaleMyPhotosList::resizeEvent(QResizeEvent* event) {
    ComponentView::resizeEvent(event);
    view_->setGeometry(rect());
    // A few screens of tiles stay drawn, however large the list is shown.
    const int across = std::max(1, width() / photo_tiles::TileSpacing + 1);
    const int down = std::max(1, height() / photo_tiles::TileSpacing + 2);
    // The room is for three screens of tiles. With a spacing of 100, a list 850 wide and 600 high
    // gives 9 across and 8 down, so at least 216 tiles are kept.
    tiles_->KeepAtLeast(3 * across * down);
    // The overlays are placed again because the area they are laid over has changed.
    ArrangeOverlays();
}

}  // namespace Client
