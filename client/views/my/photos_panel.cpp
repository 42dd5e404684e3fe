#include "client/views/my/photos_panel.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <algorithm>
#include <utility>

#include "client/controls/drawing.h"
#include "client/model.h"
#include "client/resources_text.h"
#include "client/views/my/error_panel.h"
#include "client/views/my/photo_tiles.h"
#include "client/views/my/photos_action_bar.h"
#include "client/views/my/photos_description.h"
#include "client/views/my/photos_list.h"
#include "client/views/my/profile_bar.h"
#include "client/views/my/section_background.h"
#include "client/views/my/upload_now_view.h"
#include "client/views/text_limits.h"
#include "core/text.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/upload_manager.h"
#include "logic/model/record.h"
#include "logic/store/user_error_text.h"

namespace Client {
namespace {

constexpr int kBarHeight = 48;
constexpr int kQuotaTop = 46;
constexpr int kQuotaHeight = 26;
constexpr int kListTop = 72;
constexpr int kMinBarWidth = 150;
constexpr int kAccelerators = 109;
// Said while a batch handed over waits for the store that another program holds.
constexpr wchar_t kKeepingText[] = L"Keeping your photos safe...";

}  // namespace

std::wstring UploadFailureText(const std::wstring& message) {
    return Logic::UserTextForError(message);
}

std::wstring FileNameOf(const std::wstring& path) {
    const std::wstring name = core::from_path(core::to_path(path).filename());
    return name.empty() ? path : name;
}

MyLumivaleMyPhotosPanel::MyLumivaleMyPhotosPanel(std::weak_ptr<Model> model,
                                                 std::weak_ptr<Logic::Controller> controller)
    : CompositeView(model, ViewId, controller),
      strip_(new MyLumivaleErrorPanel(model, controller)),
      description_(new MyLumivaleMyPhotosDescription(model, controller)),
      list_(new MyLumivaleMyPhotosList(model, controller)),
      actionBar_(new MyLumivaleMyPhotosActionBar(model, controller)),
      quota_(new MyLumivaleProfileBar(model, controller)) {
    connect(strip_, &MyLumivaleErrorPanel::CancelClicked, this,
            [this] { uploads_.CancelPressed(); });
    connect(strip_, &MyLumivaleErrorPanel::TextChanged, this, &MyLumivaleMyPhotosPanel::Layout);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Stacked in this order: the quota line overlaps the bars above it by two pixels.
    strip_->setParent(this);
    strip_->setObjectName(QStringLiteral("strip%1").arg(StripId));
    description_->setParent(this);
    list_->setParent(this);
    list_->setObjectName(QStringLiteral("list%1").arg(ListId));
    actionBar_->setParent(this);
    quota_->setParent(this);
    connect(actionBar_, &MyLumivaleMyPhotosActionBar::Posted, this,
            &MyLumivaleMyPhotosPanel::Command, Qt::QueuedConnection);
    connect(list_, &MyLumivaleMyPhotosList::Posted, this, &MyLumivaleMyPhotosPanel::Command,
            Qt::QueuedConnection);
    connect(list_, &MyLumivaleMyPhotosList::DeletionAsked, this,
            [this](int count) { deletions_.Asked(count); });
    // At once: a title still pending when the edit loses the focus (a click into the list) is
    // applied before that click changes the selection.
    connect(description_, &MyLumivaleMyPhotosDescription::Posted, this,
            &MyLumivaleMyPhotosPanel::Command, Qt::DirectConnection);
    ShowSelectionTitle();
}

MyLumivaleMyPhotosPanel::~MyLumivaleMyPhotosPanel() {
    // The title view leaves with the children after this body: no direct command from it then.
    disconnect(description_, nullptr, this, nullptr);
}

void MyLumivaleMyPhotosPanel::OnOpened() {
    list_->Refresh();
    // Listed again, the list has no selection: the title box shows nothing and waits for one.
    ShowSelectionTitle();
    actionBar_->Layout();
    if (std::exchange(failureUnseen_, false)) {
        ShowUploads();
    } else {
        strip_->Reset();
    }
    quota_->UpdateText();
}

void MyLumivaleMyPhotosPanel::Release() {
    list_->Release();
}

void MyLumivaleMyPhotosPanel::Command(int id) {
    switch (id) {
        case 133:
        case 190:
        case 32800:
        case 32801:
            PostToList(id);
            break;
        case 1033:
            ShowSelectionTitle();
            break;
        case MyLumivaleMyPhotosDescription::TitleDue:
            ApplySelectionTitle();
            break;
        default:
            break;
    }
}

void MyLumivaleMyPhotosPanel::PostToList(int command) {
    emit ListCommand(command);
    QMetaObject::invokeMethod(
        list_, [list = list_, command] { list->Command(command); }, Qt::QueuedConnection);
}

// Fills the box with the selection's title. A notice that comes while the user types a title for
// the very photos the box was filled for keeps what was typed; it is sent as usual.
void MyLumivaleMyPhotosPanel::ShowSelectionTitle() {
    const auto records = list_->SelectedRecords();
    const bool same =
        std::equal(records.begin(), records.end(), titled_.begin(), titled_.end(),
                   [](const auto& record, const auto& titled) { return record == titled.lock(); });
    if (same && !records.empty() && description_->IsChangePending()) {
        return;
    }
    titled_.assign(records.begin(), records.end());
    const QItemSelectionModel* selection = list_->View()->selectionModel();
    description_->SetTitleText(list_->GetSelectionTitle(),
                               selection != nullptr && selection->hasSelection());
    DropTitleRefusal();
}

// A title past the limit is refused whole in the strip and sent to no photo; the refusal stays
// until a title that fits is applied or the box shows another selection's.
void MyLumivaleMyPhotosPanel::ApplySelectionTitle() {
    const std::wstring refusal =
        TooLongText(description_->Edit(), kPhotoTitleWhat, kPhotoTitleLimit);
    if (!refusal.empty()) {
        titleRefused_ = true;
        ShowReport(uploads_.IsBusy(), refusal);
        return;
    }
    DropTitleRefusal();
    list_->SetSelectionTitle(description_->GetTitleText());
}

void MyLumivaleMyPhotosPanel::DropTitleRefusal() {
    if (std::exchange(titleRefused_, false)) {
        ShowReport(uploads_.IsBusy(), uploads_.IsBusy() ? uploads_.Text() : std::wstring());
    }
}

// The list itself or one of its own controls, not a view laid over it.
bool MyLumivaleMyPhotosPanel::ListHasFocus() const {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || (focus != list_ && !list_->isAncestorOf(focus))) {
        return false;
    }
    for (QWidget* w = focus; w != list_; w = w->parentWidget()) {
        if (qobject_cast<ComponentView*>(w) != nullptr) {
            return false;
        }
    }
    return true;
}

// Ctrl+A and Delete become the list's commands while the list has the focus; Delete only while
// the service can be reached (the action bar's Delete is disabled then too).
bool MyLumivaleMyPhotosPanel::TranslateAccelerator(const QKeyEvent& event) {
    if (!ListHasFocus()) {
        return false;
    }
    const int mods = (event.modifiers() & ~Qt::KeypadModifier).toInt();
    for (const auto& entry : Resources::Accelerators(kAccelerators)) {
        if (entry.Key != event.key() || entry.Modifiers != mods) {
            continue;
        }
        if (entry.Command == MyLumivaleMyPhotosList::DeleteKeyCommand) {
            const auto model = LockModel();
            if (!model || !model->IsConnected()) {
                return true;
            }
        }
        PostToList(entry.Command);
        return true;
    }
    return false;
}

void MyLumivaleMyPhotosPanel::OnDialogCommand(int id) {
    // Enter over the photos while "Upload Photos Now" is offered sends them, as its button does.
    if (UploadNowView* offer = list_->UploadNowOverlay();
        id == kCommandOk && offer != nullptr && list_->ShownOverlay() == offer) {
        offer->OnDialogCommand(id);
    }
}

bool MyLumivaleMyPhotosPanel::PreTranslateKey(const QKeyEvent& event) {
    return description_->PreTranslateKey(event) || list_->PreTranslateOverlayKey(event) ||
           TranslateAccelerator(event) || CompositeView::PreTranslateKey(event);
}

void MyLumivaleMyPhotosPanel::Layout() {
    const int w = width();
    const int h = height();
    const int barWidth = std::max(kMinBarWidth, actionBar_->PreferredWidth());
    const auto place = [](ComponentView* child, const QRect& at) {
        child->setGeometry(at);
        child->show();
        child->Layout();
    };
    place(actionBar_, QRect(0, 0, barWidth, kBarHeight));
    place(description_, QRect(barWidth, 0, std::max(0, w - barWidth), kBarHeight));
    place(quota_, QRect(0, kQuotaTop, w, kQuotaHeight));
    // A long report wraps: the strip grows upwards over the list, which keeps two rows of photos
    // and at least the height of the overlay it shows (the "Upload Photos Now" offer fits two
    // rows, also when it shows after the report), so the offer and the photos stay in view.
    const ComponentView* overlay = list_->ShownOverlay();
    const int kept =
        std::max(2 * photo_tiles::TileSpacing, overlay != nullptr ? overlay->height() : 0);
    const int strip = std::min(strip_->PreferredHeight(w),
                               std::max(MyLumivaleErrorPanel::Height, h - kListTop - kept));
    place(list_, QRect(0, kListTop, w, std::max(0, h - kListTop - strip)));
    place(strip_, QRect(0, h - strip, w, strip));
    // The focus stays where it is; the panel only remembers it.
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && isAncestorOf(focus)) {
        SetFocusWindow(focus);
    }
}

void MyLumivaleMyPhotosPanel::showEvent(QShowEvent*) {
    if (!focusGiven_) {
        focusGiven_ = true;
        list_->setFocus();
        SetFocusWindow(list_);
    }
}

void MyLumivaleMyPhotosPanel::resizeEvent(QResizeEvent*) {
    Layout();
    update();
}

void MyLumivaleMyPhotosPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintSectionBackground(painter, rect());
}

namespace {

// Takes the first entry equal to the file off the list, if there is one.
void EraseFirst(std::vector<std::wstring>& files, const std::wstring& file) {
    if (const auto at = std::find(files.begin(), files.end(), file); at != files.end()) {
        files.erase(at);
    }
}

}  // namespace

void MyLumivaleMyPhotosPanel::ShowReport(bool busy, const std::wstring& text) {
    if (busy) {
        strip_->StartBusy();
    } else {
        strip_->StopBusy();
    }
    strip_->SetText(text);
    Layout();
}

// The photo list takes an ended batch file off the pending list, maybe not yet. A waiting photo's
// upload is listed without a name, as are the others of its run, so its entry is taken off here,
// once, when it ends: a second take would count one of the others as ended.
std::size_t MyLumivaleMyPhotosPanel::UploadsWaitingBesides(const std::wstring& file, bool ended) {
    const auto uploads = Logic::upload_manager::instance();
    if (ended && file.empty()) {
        uploads->Remove(file);
        return uploads->Count();
    }
    auto waiting = uploads->Pending();
    EraseFirst(waiting, file);
    return waiting.size();
}

// The animation and Cancel stay while an upload runs or waits; the text keeps the run's failures.
void MyLumivaleMyPhotosPanel::ShowUploads() {
    const bool busy = uploads_.IsBusy();
    ShowReport(busy, uploads_.Text());
    if (busy && !uploads_.WasCancelPressed()) {
        strip_->ShowCancel();
    } else if (!busy) {
        strip_->HideCancelLater();
        failedTitles_.clear();
    }
}

// Another account, or none: nothing of the last one's photos is left in the title box.
void MyLumivaleMyPhotosPanel::OnEvent(const Logic::Event::AccountLogInSucceeded& event) {
    if (!Repost(event)) {
        description_->SetTitleText({}, false);
    }
}

void MyLumivaleMyPhotosPanel::OnEvent(const Logic::Event::AccountLogOutSucceeded& event) {
    if (!Repost(event)) {
        description_->SetTitleText({}, false);
    }
}

void MyLumivaleMyPhotosPanel::OnEvent(const Logic::Event::RecordPutKeeping& event) {
    if (Repost(event)) {
        return;
    }
    if (event.GetIsKeeping()) {
        if (!std::exchange(keeping_, true)) {
            beforeKeeping_ = strip_->Text().toStdWString();
            busyBeforeKeeping_ = strip_->IsBusy();
        }
        ShowReport(true, kKeepingText);
    } else if (std::exchange(keeping_, false)) {
        ShowReport(busyBeforeKeeping_, beforeKeeping_);
    }
}

void MyLumivaleMyPhotosPanel::OnEvent(const Logic::Event::RecordPutStarted& event) {
    if (Repost(event)) {
        return;
    }
    keeping_ = false;
    uploads_.Started(event.GetFile(), UploadsWaitingBesides(event.GetFile(), false));
    ShowUploads();
}

bool MyLumivaleMyPhotosPanel::IsUnrecorded(const Logic::Record& record) const {
    const auto model = LockModel();
    const auto context = model ? model->GetUserContext() : nullptr;
    return context && context->IsUnrecorded(record.GetGuid());
}

void MyLumivaleMyPhotosPanel::OnEvent(const Logic::Event::RecordPutSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    keeping_ = false;
    // A title refused during the upload is said with the upload's result, which would hide it.
    std::wstring note;
    auto outcome = UploadReport::Outcome::Uploaded;
    if (const auto record = event.GetRecord()) {
        // The guest's photos stay here, striped, until an account of the service takes them.
        if (record->IsUploadPending()) {
            outcome = UploadReport::Outcome::KeptHere;
        } else if (IsUnrecorded(*record)) {
            outcome = UploadReport::Outcome::Unrecorded;
        }
        if (const auto failed = failedTitles_.find(record->GetGuid());
            failed != failedTitles_.end()) {
            note = failed->second;
            failedTitles_.erase(failed);
        }
    }
    uploads_.Ended(event.GetFile(), outcome, note, UploadsWaitingBesides(event.GetFile(), true));
    ShowUploads();
}

void MyLumivaleMyPhotosPanel::OnEvent(const Logic::Event::RecordPutFailed& event) {
    if (Repost(event)) {
        return;
    }
    keeping_ = false;
    uploads_.Ended(event.GetFile(), UploadReport::Outcome::Failed, event.GetMessage(),
                   UploadsWaitingBesides(event.GetFile(), true));
    ShowUploads();
    failureUnseen_ = failureUnseen_ || !isVisible();
}

void MyLumivaleMyPhotosPanel::OnEvent(const Logic::Event::RecordDelStarted& event) {
    if (Repost(event)) {
        return;
    }
    deletions_.Started();
    ShowReport(true, deletions_.Text());
}

void MyLumivaleMyPhotosPanel::OnEvent(const Logic::Event::RecordDelSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    deletions_.Ended(true);
    ShowReport(false, deletions_.Text());
}

void MyLumivaleMyPhotosPanel::OnEvent(const Logic::Event::RecordDelFailed& event) {
    if (Repost(event)) {
        return;
    }
    deletions_.Ended(false, Logic::UserTextForError(event.GetMessage()));
    ShowReport(false, deletions_.Text());
}

// A turn or a title the service did not take: the list puts the photo back, the strip says why
// (the busy animation stays as the uploads have it).
void MyLumivaleMyPhotosPanel::OnEvent(const Logic::Event::RecordUpdateAttributesFailed& event) {
    if (!Repost(event)) {
        ShowReport(uploads_.IsBusy(), event.GetMessage());
    }
}

void MyLumivaleMyPhotosPanel::OnEvent(const Logic::Event::RecordDescriptionUpdateFailed& event) {
    if (Repost(event)) {
        return;
    }
    if (const auto record = event.GetRecord()) {
        failedTitles_[record->GetGuid()] = event.GetMessage();
    }
    ShowReport(uploads_.IsBusy(), event.GetMessage());
}

}  // namespace Client
