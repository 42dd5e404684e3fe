// The photo list's commands: adding photos (picker, drop, the title overlay), uploads, deletion
// after a confirmation, rotation, titles, the context menu and the double click.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>
#include <utility>

#include "client/model.h"
#include "client/resources_text.h"
#include "client/views/my/photo_tiles.h"
#include "client/views/my/photo_title_invite_view.h"
#include "client/views/my/photos_list.h"
#include "core/format.h"
#include "core/log/logger.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/controller.h"
#include "logic/account/jobs/upload_manager.h"
#include "logic/model/photo_title.h"
#include "logic/model/record.h"
#include "logic/model/record_stream.h"

namespace Client {

namespace {

// Command switches on these ids, and MakeContextMenu stores them as action data. kPhotoMenu is the
// exception: it names a menu for Resources::Menu and is not a command. The three rotation ids must
// stay consecutive, because the context menu picks them out by range.
enum : int {
    kSelectAll = 134,
    kDelete = 133,
    kAddPhotos = 190,
    kFinished = 191,
    kUploadWaiting = 195,
    kCancelAdd = 197,
    kUpload = 199,
    kMediaLimitClose = 200,
    kUploadNowClose = 201,
    kRotateRight = 32800,
    kRotateLeft = 32801,
    kRotateHalf = 32802,
    kSelectAllKey = 32806,
    kDeleteKey = MyLumivaleMyPhotosList::DeleteKeyCommand,
    kPhotoMenu = 153,
};

// The menu commands that change photos on the service: greyed offline.
bool NeedsConnection(int command) {
    return command == kDelete || command == kRotateRight || command == kRotateLeft ||
           command == kRotateHalf;
}

// Adds a plain "s" for every count but 1: 1 gives "1 photo", 3 gives "3 photos" and 0 gives "0
// photos". The noun must therefore form its plural that way.
QString Plural(int count, const char* noun) {
    return QStringLiteral("%1 %2%3")
        .arg(count)
        .arg(QLatin1String(noun))
        .arg(count == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace

// Menu choices, panel commands and overlay buttons all end here, so an id means the same whichever
// way it came. An unknown id does nothing.
void MyLumivaleMyPhotosList::Command(int id) {
    switch (id) {
        case kSelectAll:
        case kSelectAllKey:
            SelectAll();
            break;
        case kDelete:
        case kDeleteKey:
            DeleteSelected();
            break;
        case kAddPhotos:
            AddPhotos();
            break;
        case kFinished:
            StartUpload();
            break;
        case kCancelAdd:
            CancelAdd();
            break;
        case kUpload:
            UploadSelected();
            break;
        case kUploadWaiting:
            UploadWaiting();
            break;
        case kMediaLimitClose:
            mediaLimitWanted_ = false;
            UpdateEmptyOverlay();
            break;
        case kUploadNowClose:
            uploadNowWanted_ = false;
            UpdateEmptyOverlay();
            break;
        case kRotateRight:
            RotateSelected(90);
            break;
        case kRotateLeft:
            RotateSelected(-90);
            break;
        case kRotateHalf:
            RotateSelected(180);
            break;
        default:
            break;
    }
}

void MyLumivaleMyPhotosList::SelectAll() {
    view_->selectAll();
}

// Deleting.

void MyLumivaleMyPhotosList::DeleteSelected() {
    // The photos are taken before asking: the rows may change while the question is open.
    std::vector<std::pair<int, std::shared_ptr<Logic::RecordStream>>> chosen;
    // The row number is kept only for the log line below. The removal itself goes by stream, so it
    // still names the right photo if rows have shifted meanwhile.
    for (const int row : SelectedRows()) {
        chosen.emplace_back(row, StreamAt(row));
    }
    // Checked before the question, so the user is not asked to confirm something that cannot be
    // started.
    if (chosen.empty() || !IsOnline() || !LockController()) {
        return;
    }
    // Also false when the list was destroyed while the box was open, so nothing after this point
    // touches a dead object.
    if (!ConfirmDelete(static_cast<int>(chosen.size()))) {
        return;
    }
    // Locked again because the check above kept no reference, and the controller may have gone
    // while the question was open.
    const auto controller = LockController();
    if (!controller) {
        return;
    }
    // Sent before the loop, so a directly connected receiver has the count before the first
    // removal is requested. No row is taken off here.
    emit DeletionAsked(static_cast<int>(chosen.size()));
    for (const auto& [row, stream] : chosen) {
        core::log::write(4, core::format(L"Delete MyPhoto: Selected index: %d; Link: %s.", row,
                                         stream->GetLocalLink()));
        controller->RecordRemove(stream);
    }
}

bool MyLumivaleMyPhotosList::ConfirmDelete(int count) {
    // The box runs its own event loop: it and the list may be gone when it returns.
    QPointer<MyLumivaleMyPhotosList> self(this);
    // The box is a child of the list and dies with it. The QPointer then turns null, which makes
    // the delete after exec harmless instead of a second deletion.
    QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::Question, QStringLiteral("Lumivale"),
                        QStringLiteral("Delete %1?").arg(Plural(count, "photo")),
                        QMessageBox::Yes | QMessageBox::No, this);
    box->setObjectName(QStringLiteral("confirmDelete"));
    box->setDefaultButton(QMessageBox::No);
    const int answer = box->exec();
    delete box.data();
    // Any answer but Yes counts as a refusal.
    return self && answer == QMessageBox::Yes;
}

// Adding and uploading.

void MyLumivaleMyPhotosList::AddPhotos() {
    // A guest may add photos even when IsOnline is false; others need the connection.
    if (!IsOnline() && !IsGuest()) {
        return;
    }
    AddFiles(picker_ ? picker_(this) : QStringList());
}

void MyLumivaleMyPhotosList::AddFiles(const QStringList& paths) {
    // A path counts as taken if it waits for its title or is already with the upload manager.
    // AcceptPhotos gets both sets, to judge the new paths against them.
    QStringList taken = pending_;
    for (const std::wstring& path : Logic::upload_manager::instance()->Pending()) {
        taken.push_back(photo_tiles::ToQtPath(path));
    }
    photo_tiles::RefusedPhotos refused;
    // The owner is noted only when a batch begins, so files added to a waiting batch keep its
    // first owner. This must come before pending_ grows, or the test would never see the empty
    // list. Without a context the owner is empty.
    if (pending_.isEmpty()) {
        const auto context = Context();
        batchOwner_ = context ? context->GetUid() : std::wstring();
    }
    pending_ += photo_tiles::AcceptPhotos(paths, taken, &refused);
    const QString refusal = photo_tiles::RefusedPhotosText(refused);
    if (!refusal.isEmpty()) {
        // One box serves repeated refusals: while it is open, a new refusal replaces its text.
        // Closing it deletes it and clears the QPointer, so the next refusal builds another.
        if (!refusedBox_) {
            refusedBox_ = new QMessageBox(QMessageBox::Information, QStringLiteral("Lumivale"),
                                          QString(), QMessageBox::Ok, this);
            refusedBox_->setObjectName(QStringLiteral("refusedPhotos"));
            refusedBox_->setAttribute(Qt::WA_DeleteOnClose);
        }
        refusedBox_->setText(refusal);
        // Unlike exec, open returns at once, so the title overlay below does not wait for the box
        // to be closed.
        refusedBox_->open();
    }
    ShowTitleOverlay();
}

void MyLumivaleMyPhotosList::dragEnterEvent(QDragEnterEvent* event) {
    // Qt delivers no drop to a widget that did not accept the drag on entry. The connection is
    // checked only at the drop.
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void MyLumivaleMyPhotosList::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls()) {
        return;
    }
    // Accepted ahead of the connection check, so a drop made offline is consumed but adds nothing.
    event->acceptProposedAction();
    if (!IsOnline() && !IsGuest()) {
        return;
    }
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // Files of this computer only; anything else is refused by name.
        paths.push_back(url.isLocalFile() ? url.toLocalFile() : url.toString());
    }
    AddFiles(paths);
}

void MyLumivaleMyPhotosList::StartUpload() {
    titleWanted_ = false;
    ArrangeOverlays();
    const auto controller = LockController();
    // Returning here leaves pending_ untouched, so the files still wait for their title.
    if (!controller) {
        return;
    }
    const std::wstring title =
        Logic::CleanPhotoTitle(title_ ? title_->GetTitle().toStdWString() : std::wstring());
    // pending_ is emptied before the files are handed over, so from here on AddFiles finds these
    // paths through the upload manager alone.
    const QStringList files = std::exchange(pending_, QStringList());
    auto uploads = Logic::upload_manager::instance();
    std::vector<std::wstring> batch;
    for (const QString& file : files) {
        batch.push_back(photo_tiles::ToWidePath(file));
        // Every file is entered in the upload manager before the batch is requested, so the full
        // count stands before any result can arrive.
        uploads->Add(batch.back());
    }
    // One batch: every photo's trace is in the store before the first is sent.
    controller->RecordPutBatch(batch, title);
}

void MyLumivaleMyPhotosList::CancelAdd() {
    titleWanted_ = false;
    // Drops only files still waiting for a title; uploads already begun are not touched.
    // batchOwner_ may stay stale, since the next AddFiles finds pending_ empty and sets it anew.
    pending_.clear();
    UpdateEmptyOverlay();
}

void MyLumivaleMyPhotosList::UploadSelected() {
    UploadIfWaiting(SelectedRecords());
}

// Every photo of the list that waits, whatever is selected: the selection stays the user's.
void MyLumivaleMyPhotosList::UploadWaiting() {
    std::vector<std::shared_ptr<Logic::Record>> records;
    for (const auto& tile : tiles_->Tiles()) {
        // A tile still uploading has no record yet and is left out.
        if (tile.record) {
            records.push_back(tile.record);
        }
    }
    // The records are gathered first, so the loop that sends them runs over its own references and
    // not over rows that may change.
    UploadIfWaiting(records);
}

void MyLumivaleMyPhotosList::UploadIfWaiting(
    const std::vector<std::shared_ptr<Logic::Record>>& records) {
    const auto controller = LockController();
    if (!controller) {
        return;
    }
    // Listed like a batch's files, so the strip counts the run as one; a waiting photo's upload
    // names no file in its events, so its entry is the empty one (the panel takes it off).
    auto uploads = Logic::upload_manager::instance();
    for (const auto& record : records) {
        // Photos that are not waiting are skipped: five records with two waiting make two entries
        // and two requests. The entry goes in before its request, one for each photo.
        if (record->IsUploadPending()) {
            uploads->Add(std::wstring());
            controller->RecordPutPending(record);
        }
    }
}

// Rotation and titles.

void MyLumivaleMyPhotosList::RotateSelected(int delta) {
    if (delta == 0 || !IsOnline()) {
        return;
    }
    const auto controller = LockController();
    for (const int row : SelectedRows()) {
        const auto record = tiles_->At(row).stream->GetParent();
        if (!record) {
            continue;
        }
        // The raw text is kept, not the parsed angle, so a failed job puts back exactly what was
        // there, even an empty attribute.
        const std::wstring before = record->GetAttribute(L"rotation");
        // The sum can leave the range of one turn, hence the normalising: 270 turned right hands
        // over 360, and 0 turned left hands over -90.
        const int angle =
            photo_tiles::NormaliseRotation(photo_tiles::ParseRotation(before) + delta);
        record->SetAttribute(L"rotation", std::to_wstring(angle));
        if (controller) {
            // Remembered before the job is requested, so a failure always finds the value to put
            // back.
            Remember(rotations_, record, before);
            controller->RecordUpdateAttributes(record);
        }
        UpdateThumbnail(row);
    }
}

QString MyLumivaleMyPhotosList::GetSelectionTitle() const {
    std::vector<std::wstring> titles;
    for (const auto& record : SelectedRecords()) {
        titles.push_back(record->GetDescription());
    }
    return QString::fromStdWString(photo_tiles::FoldTitles(titles));
}

void MyLumivaleMyPhotosList::SetSelectionTitle(const QString& title) {
    // Cleaned before the comparison below, so a title that differs only in what the cleaning
    // changes causes no update.
    const std::wstring text = Logic::CleanPhotoTitle(title.toStdWString());
    const auto controller = LockController();
    for (const auto& record : SelectedRecords()) {
        const std::wstring before = record->GetDescription();
        // Unchanged photos get neither a job nor an undo entry: of three selected, one already
        // bearing the title, two are updated.
        if (before == text) {
            continue;
        }
        record->SetDescription(text);
        if (controller) {
            Remember(titles_, record, before);
            controller->RecordDescriptionUpdate(record);
        }
    }
}

// Menu and double click.

QMenu* MyLumivaleMyPhotosList::MakeContextMenu() {
    // Each call builds a new menu. The list is its parent, but the caller should delete it after
    // use, as ShowContextMenu does, or menus pile up until the list goes.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("photoMenu"));
    const bool online = IsOnline();
    QMenu* rotation = nullptr;
    for (const auto& item : Resources::Menu(kPhotoMenu)) {
        const bool rotate = item.Command >= kRotateRight && item.Command <= kRotateHalf;
        // The submenu is made at the first rotation item, so it takes that item's place in the
        // menu and is absent when there is none.
        if (rotate && rotation == nullptr) {
            rotation = menu->addMenu(QStringLiteral("Rotation"));
        }
        QMenu* into = rotate ? rotation : menu;
        // A separator carries command 0, which lies outside the rotation range, so it always lands
        // in the main menu.
        if (item.Command == 0) {
            into->addSeparator();
            continue;
        }
        QAction* action = into->addAction(QString::fromWCharArray(item.Text));
        // ShowContextMenu reads the command back from this data; an action without it is ignored
        // there.
        action->setData(item.Command);
        action->setEnabled(!item.Disabled && (online || !NeedsConnection(item.Command)));
    }
    bool allPending = true;
    for (const auto& record : SelectedRecords()) {
        // A single selected photo that is not waiting is enough to withhold Upload: two waiting
        // and one uploaded give no such item.
        allPending = allPending && record->IsUploadPending();
    }
    if (!IsGuest() && allPending) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Upload"))->setData(kUpload);
    }
    return menu;
}

void MyLumivaleMyPhotosList::ShowContextMenu(const QPoint& pos) {
    if (!LockModel()) {
        return;
    }
    // The menu runs its own event loop: the list, and with it the menu, may be gone when it
    // returns.
    const QPointer<QMenu> menu = MakeContextMenu();
    QPointer<MyLumivaleMyPhotosList> self(this);
    QAction* chosen = menu->exec(view_->viewport()->mapToGlobal(pos));
    // exec returns null when the menu is dismissed. The command runs before the menu is deleted,
    // because the chosen action belongs to the menu.
    if (self && chosen != nullptr && chosen->data().isValid()) {
        Command(chosen->data().toInt());
    }
    delete menu.data();
}

void MyLumivaleMyPhotosList::ShowSelectedPhoto() {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        return;
    }
    // With several photos selected, the topmost in list order is the one shown. A tile whose
    // stream has no parent record opens nothing.
    const auto record = StreamAt(rows.front())->GetParent();
    const auto controller = LockController();
    if (record && controller) {
        controller->ShowRecordStream(record);
    }
}

}  // namespace Client
