/*
 * Turns account and render events into the state of a bar of child controls, and clicks on those
 * controls into controller and model calls. A navigation click goes through OnCommand, which
 * disables the buttons and calls the controller; the later result event passes through the handler
 * macro and brings the buttons back. Pending events start a one-shot delay, and OnPendingDelay and
 * StopBusy switch the animation through busyShown_ and animating_. Connection events set offline_
 * and reasonText_, which decide what paintEvent draws on the right. The constructor must create
 * the controls before Layout or EnableButtons runs, since both use them without null checks.
 */
#include "client/views/navigation_panel_view.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include "client/controls/button_kinds.h"
#include "client/controls/drawing.h"
#include "client/model.h"
#include "client/resources_text.h"
#include "client/text_fit.h"
#include "client/views/bar_background.h"
#include "core/format.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "engine/graphics/render_center.h"
#include "engine/graphics/renderer.h"
#include "logic/account/context/connection_text.h"
#include "logic/account/context/record_stream_auto_filter.h"
#include "logic/account/context/remote_record_stream.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/controller.h"
#include "logic/model/record.h"
#include "logic/store/wallpaper_controller.h"

namespace Client {
namespace {

constexpr int BusyStrip = 161;
constexpr int OfflinePicture = 172;
constexpr int FrameMs = 20;
// The reason's badge: its gap from the next button and the bar's edges, the text's inset, its
// corners and colours. Its text is in the bar's own type (the font of "View My Photos").
constexpr int BadgeGap = 12;
constexpr int BadgeEdge = 3;
constexpr int BadgeInset = 6;
constexpr int BadgeRadius = 5;
// Alpha 220 of 255 lets about a seventh of the bar's background show through, so the fill must be
// drawn after the background.
const QColor BadgeFill(170, 30, 30, 220);
const QColor BadgeRim(255, 255, 255, 90);

// The six buttons in the order of enabling: id, picture, tooltip or text string, icon.
struct ButtonRow {
    // Doubles as the control id that Button searches for and OnCommand switches on, so it must be
    // unique among the rows.
    int id;
    // 0 selects a pill button with an icon in the constructor; any other value selects a picture
    // button, for which the icon is ignored.
    int picture;
    int text;
    int icon;
};
// The constructor stores one button per row in buttons_, an array of six with no bounds check, so
// a row added here needs a larger array in the header.
constexpr ButtonRow Rows[] = {
    {NavigationPanelView::Previous, 140, 108, 0},  {NavigationPanelView::Next, 141, 110, 0},
    {NavigationPanelView::Slideshow, 143, 111, 0}, {NavigationPanelView::Pause, 142, 112, 0},
    {NavigationPanelView::MyPhotos, 0, 136, 194},  {NavigationPanelView::Wallpaper, 0, 125, 178},
};

}  // namespace

NavigationPanelView::NavigationPanelView(std::weak_ptr<Model> model,
                                         std::weak_ptr<Logic::Controller> controller,
                                         QWidget* parent)
    : ComponentView(std::move(model), ViewId, std::move(controller)) {
    setParent(parent);
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (auto m = LockModel()) {
        m->Subscribe(this);
    }
    // The same connection serves every row: the id travels with the Command signal, and OnCommand
    // tells the buttons apart by it.
    std::size_t index = 0;
    for (const auto& row : Rows) {
        const std::wstring text(Resources::String(row.text));
        GdiUIButtonBaseImpl* button;
        if (row.picture != 0) {
            button = new GdiUIButtonBaseImpl(this, row.id, 7, row.picture, text);
        } else {
            auto* pill = new GdiUIPillButton(this, row.id, text, row.icon);
            pill->textColor = QColor(100, 100, 100);
            button = pill;
        }
        button->TakeNoFocus();
        button->Create();
        connect(button, &GdiUIControlImpl::Command, this, &NavigationPanelView::OnCommand);
        buttons_[index++] = button;
    }
    // Comes after the loop because it walks buttons_ and dereferences each entry. The buttons stay
    // disabled until a result event or a render state change enables them.
    EnableButtons(false);
    busy_ = new GdiUIAnimateImpl();
    busy_->Create(this, {}, 0);
    busy_->SetBitmap(LoadImageResource(BusyStrip));
    // Layout centres the animation by its height, so it takes the size of one frame before the
    // first Layout.
    busy_->resize(busy_->FrameSize());
    offlineImage_ = LoadImageResource(OfflinePicture);
    reason_ = new QLabel(this);
    reason_->setAlignment(Qt::AlignCenter);
    // Borrows the font from a button, so the button loop has to run first.
    reason_->setFont(Button(MyPhotos)->font());
    reason_->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal; the filter lets this view see the mouse release itself.
    reason_->installEventFilter(this);
    QPalette palette = reason_->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    reason_->setPalette(palette);
    // An explicit hide keeps the label hidden when the bar is first shown; Qt would otherwise show
    // it along with its parent.
    reason_->hide();
    // Busy from the start until the first photo.
    OnPendingDelay();
}

// The body runs before QWidget deletes the children, so busy_ is still valid here. Unsubscribing
// comes first, so the model drops this view before it is taken apart.
NavigationPanelView::~NavigationPanelView() {
    if (auto m = LockModel()) {
        m->Unsubscribe(this);
    }
    busy_->StopTimer();
}

// Linear search by control id. The null test covers entries not yet filled while the constructor
// runs; an unknown id gives null.
GdiUIButtonBaseImpl* NavigationPanelView::Button(int id) const {
    for (const auto& button : buttons_) {
        if (button != nullptr && button->GetControlId() == id) {
            return button;
        }
    }
    return nullptr;
}

// An expired model, an empty context or a missing user context counts as not playing, so callers
// then offer the slideshow button rather than pause.
bool NavigationPanelView::IsPlaying() const {
    const auto model = LockModel();
    if (!model || model->IsContextEmpty()) {
        return false;
    }
    const auto context = model->GetUserContext();
    return context && context->IsPlaying();
}

// Places the controls from the bar's current size and also applies busyShown_ and the playing
// state, so a change to either becomes visible by calling this again. With an expired model the
// controls stay where they were.
void NavigationPanelView::Layout() {
    if (!LockModel()) {
        return;
    }
    const QSize button = Button(Previous)->size();
    const int w = button.width();
    const int cx = width() / 2;
    const int y = height() / 2 - button.height() / 2;
    const bool playing = IsPlaying();
    // Slideshow and Pause share the centre position, with a gap of 4 on each side. For a bar 1000
    // wide and buttons 40 wide, cx is 500: Previous starts at 436 and covers up to 475, the centre
    // button covers 480 to 519, and Next starts at 524.
    Button(Previous)->move(cx - static_cast<int>(w * 1.5) - 4, y);
    Button(Next)->move(cx + w / 2 + 4, y);
    Button(Slideshow)->move(cx - w / 2, y);
    // Exactly one of the two overlapping buttons may be visible, so both visibilities come from
    // the same playing value.
    Button(Slideshow)->setVisible(!playing);
    Button(Pause)->move(cx - w / 2, y);
    Button(Pause)->setVisible(playing);
    busy_->move(2, height() / 2 - busy_->height() / 2);
    busy_->setVisible(busyShown_);
    auto* photos = Button(MyPhotos);
    photos->move(56, height() / 2 - photos->height() / 2);
    photos->show();
    auto* wallpaper = Button(Wallpaper);
    // Starts 6 pixels past the photos pill's 56 plus its cellWidth. The cast holds because the
    // MyPhotos row has picture 0, for which the constructor makes a GdiUIPillButton.
    wallpaper->move(62 + static_cast<GdiUIPillButton*>(photos)->cellWidth,
                    height() / 2 - wallpaper->height() / 2);
    wallpaper->show();
    PlaceReason();
}

// Derived from the position of Next, so it is right only after Layout has moved that button. QRect
// built from two points includes both corners, hence the extra 1: in a bar 1000 wide and 60 high,
// the right edge is 996 and the badge covers rows 3 to 56.
QRect NavigationPanelView::ReasonBadge() const {
    const auto* next = Button(Next);
    const int left = next != nullptr ? next->geometry().right() + BadgeGap : width() / 2;
    return QRect(QPoint(left, BadgeEdge),
                 QPoint(width() - 1 - BadgeEdge, height() - 1 - BadgeEdge));
}

void NavigationPanelView::PlaceReason() {
    // isHidden tests the label's own flag, not whether it is on screen, so the text is also placed
    // while the bar itself is not shown yet.
    if (reason_->isHidden()) {
        return;
    }
    // The text area is the badge less its inset, and the line count is how many whole lines fit. A
    // badge 54 high leaves 52; with a line spacing of 16 that gives 3 lines. The text is elided
    // anew from reasonText_ each time, so a wider bar regains words cut earlier.
    const QRect area = ReasonBadge().adjusted(BadgeInset, 1, -BadgeInset, -1);
    reason_->setGeometry(area);
    reason_->setText(ElideToLines(QString::fromStdWString(Logic::ReasonHeadline(reasonText_)),
                                  reason_->font(), area.width(),
                                  area.height() / QFontMetrics(reason_->font()).lineSpacing()));
}

void NavigationPanelView::ShowConnection(bool connected) {
    offline_ = !connected;
    const auto model = LockModel();
    // Connected, or with an expired model, the reason is empty. While offline, an empty reason
    // makes paintEvent fall back to the offline picture.
    reasonText_ = offline_ && model ? Logic::NotConnectedReason(*model) : std::wstring();
    reason_->setToolTip(QString::fromStdWString(reasonText_));
    // Must come before PlaceReason, which returns at once while the label is hidden.
    reason_->setVisible(!reasonText_.empty());
    PlaceReason();
    // The badge and the offline picture are painted by the bar, not by the label, so the bar has
    // to repaint even if no child changed.
    update();
}

bool NavigationPanelView::eventFilter(QObject* watched, QEvent* event) {
    // A click on the badge opens the whole reason in the message pop-up.
    if (watched == reason_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !reasonText_.empty()) {
        if (const auto controller = LockController()) {
            controller->OpenMessageNotification(reasonText_);
        }
        // The release is consumed even when the controller has expired; other events go on to the
        // base class.
        return true;
    }
    return ComponentView::eventFilter(watched, event);
}

// Changes only which of the two centre buttons is shown, without moving anything. With no model or
// an empty context the present choice is left as it is.
void NavigationPanelView::ShowSlideshowOrPause() {
    const auto model = LockModel();
    if (!model || model->IsContextEmpty()) {
        return;
    }
    const bool playing = IsPlaying();
    Button(Slideshow)->setVisible(!playing);
    Button(Pause)->setVisible(playing);
}

// Disabling is unconditional, while enabling is refused unless there is a model with a context and
// a renderer that is not paused. A refused enable leaves the buttons as they were, to be tried
// again at a later event. The slideshow or pause choice is refreshed in either case.
void NavigationPanelView::EnableButtons(bool enable) {
    ShowSlideshowOrPause();
    if (enable) {
        const auto model = LockModel();
        const auto renderer = Engine::Graphics::Render::RenderCenter::instance()->GetRenderer();
        if (!model || !renderer || renderer->IsPaused() || model->IsContextEmpty()) {
            return;
        }
    }
    for (const auto& button : buttons_) {
        button->Enable(enable);
    }
}

void NavigationPanelView::OnCommand(int id, int code) {
    if (code != kButtonClicked) {
        return;
    }
    // These two commands return before the buttons are disabled, as they do not start a navigation
    // whose result event would enable them again.
    if (id == MyPhotos) {
        ShowMyPhotos();
        return;
    }
    if (id == Wallpaper) {
        SetWallpaper();
        return;
    }
    const auto controller = LockController();
    if (!controller) {
        return;
    }
    // Runs before the controller call, so that a result event handled during the call has the last
    // word and is not undone. It also comes after the controller check: with no controller no
    // result would come, and the buttons would stay disabled.
    EnableButtons(false);
    switch (id) {
        case Previous:
            controller->NavigatePrev();
            break;
        case Next:
            controller->NavigateNext();
            break;
        case Slideshow:
            controller->NavigateStart();
            break;
        case Pause:
            controller->NavigatePause();
            break;
        default:
            break;
    }
}

void NavigationPanelView::ShowMyPhotos() {
    const auto model = LockModel();
    if (!model || model->IsContextEmpty()) {
        return;
    }
    const auto context = model->GetUserContext();
    if (!context) {
        return;
    }
    // Replaces the playlist's filter with one built for the signed-in user's id and the Original
    // stream type.
    model->SetPlaylistFilter(std::make_shared<Logic::RecordStreamAutoFilter>(
        context->GetUid(), Logic::RecordStreamType::Original, 0, model));
}

namespace {

// The photo of the stream as the wallpaper's message names it: a space and its title, else its
// file's original name, in quotes; nothing when it has neither.
std::wstring PhotoName(const Logic::RecordStream& stream) {
    const auto record = stream.GetParent();
    if (!record) {
        return {};
    }
    std::wstring name = record->GetDescription();
    if (name.empty()) {
        name = record->GetAttribute(L"original.name");
    }
    return name.empty() ? std::wstring() : L" \"" + name + L"\"";
}

}  // namespace

// Collects at most one failure text along the way and reports it at the end; success is silent.
// With no model or no current stream it does nothing.
void NavigationPanelView::SetWallpaper() {
    const auto model = LockModel();
    const auto stream = model ? model->GetCurrentRecordStream() : nullptr;
    if (!stream) {
        return;
    }
    // A wallpaper that cannot be set says why in the message pop-up; the program goes on.
    std::wstring failure;
    try {
        const std::wstring link = stream->IsEmpty() ? std::wstring() : stream->GetLink();
        if (link.empty()) {
            // No file to read: say why in words, never with the empty path.
            const auto* remote =
                dynamic_cast<const Logic::RecordStreamAmazonS3Proxy*>(stream.get());
            // The name brings its own leading space, so the sentence reads right with or without
            // it: a gone photo titled Sunset gives "the photo "Sunset" is no longer available.",
            // an unnamed one "the photo is no longer available." A stream of another type than the
            // proxy counts as not fetched.
            failure = std::wstring(WallpaperNotMadeText) +
                      (stream->IsEmpty() ? std::wstring(NoPhotoReason)
                                         : core::format(remote != nullptr && remote->IsGone()
                                                            ? PhotoGoneReason
                                                            : PhotoNotFetchedReason,
                                                        PhotoName(*stream)));
        } else if (const Logic::WallpaperResult result =
                       Logic::WallpaperController::instance()->SetWallpaper(link);
                   result.Status != Logic::WallpaperStatus::Applied) {
            failure = result.Message;
        }
    } catch (const std::exception& e) {
        failure = std::wstring(WallpaperNotMadeText) + core::utf8_to_wide(e.what());
        core::log::write(1, L"NavigationPanelView::SetWallpaper: " + failure);
    }
    if (!failure.empty()) {
        if (const auto controller = LockController()) {
            controller->OpenMessageNotification(failure);
        }
    }
}

// Starting a running QBasicTimer restarts it, so a second pending event begins a new full delay
// instead of adding a timer.
void NavigationPanelView::StartPending() {
    pending_.start(PendingDelayMs, this);
}

void NavigationPanelView::OnPendingDelay() {
    // QBasicTimer repeats until stopped; without this the delay would fire every second.
    pending_.stop();
    // Set before Layout, which copies it to the animation's visibility.
    busyShown_ = true;
    Layout();
    // animating_ keeps the start and stop calls paired, so repeated pending or result events
    // neither restart a running animation nor stop an idle one.
    if (!animating_) {
        busy_->StartTimer(FrameMs);
        animating_ = true;
    }
}

// Also cancels a delay that has not run out, so an operation that ends within the second never
// shows the animation.
void NavigationPanelView::StopBusy() {
    pending_.stop();
    busyShown_ = false;
    Layout();
    if (animating_) {
        busy_->StopTimer();
        animating_ = false;
    }
}

void NavigationPanelView::StopBusyAndEnable() {
    StopBusy();
    EnableButtons(true);
}

void NavigationPanelView::EnableAndSettle() {
    EnableButtons(true);
    const auto model = LockModel();
    // With an empty playlist no photo will be answered, so nothing else would end the animation
    // that runs from the start.
    if (!model || model->GetPlaylistCount() == 0) {
        StopBusy();
    }
}

void NavigationPanelView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == pending_.timerId()) {
        OnPendingDelay();
    }
}

// Defines one event handler. When Repost returns true the event has been handed on to be delivered
// again, so this call must not touch the widgets. The action is pasted in as text and may use the
// parameter named event.
#define CLIENT_NAVIGATION_HANDLER(name, action)                          \
    void NavigationPanelView::OnEvent(const Logic::Event::name& event) { \
        if (Repost(event)) {                                             \
            return;                                                      \
        }                                                                \
        action;                                                          \
    }
// Results of previous and next end the animation and enable the buttons; results of fetching a
// record only end the animation. Start, pause and stop enable the buttons but leave the animation
// running while the playlist has entries.
CLIENT_NAVIGATION_HANDLER(NavigatePrevPending, StartPending())
CLIENT_NAVIGATION_HANDLER(NavigateNextPending, StartPending())
CLIENT_NAVIGATION_HANDLER(RecordStreamGetPending, StartPending())
CLIENT_NAVIGATION_HANDLER(NavigatePrevSucceeded, StopBusyAndEnable())
CLIENT_NAVIGATION_HANDLER(NavigatePrevFailed, StopBusyAndEnable())
CLIENT_NAVIGATION_HANDLER(NavigateNextSucceeded, StopBusyAndEnable())
CLIENT_NAVIGATION_HANDLER(NavigateNextFailed, StopBusyAndEnable())
CLIENT_NAVIGATION_HANDLER(RecordStreamGetSucceeded, StopBusy())
CLIENT_NAVIGATION_HANDLER(RecordStreamGetFailed, StopBusy())
CLIENT_NAVIGATION_HANDLER(NavigateStartSucceeded, EnableAndSettle())
CLIENT_NAVIGATION_HANDLER(NavigateStartFailed, EnableAndSettle())
CLIENT_NAVIGATION_HANDLER(NavigatePauseSucceeded, EnableAndSettle())
CLIENT_NAVIGATION_HANDLER(NavigatePauseFailed, EnableAndSettle())
CLIENT_NAVIGATION_HANDLER(NavigateStopSucceeded, EnableAndSettle())
CLIENT_NAVIGATION_HANDLER(NavigateStopFailed, EnableAndSettle())
CLIENT_NAVIGATION_HANDLER(ApplicationRenderStateChanged, EnableButtons(!event.GetIsPaused()))
CLIENT_NAVIGATION_HANDLER(ConnectionStateChangedEvent, ShowConnection(event.GetIsConnected()))
CLIENT_NAVIGATION_HANDLER(AccountLogInFailed, StopBusy())
CLIENT_NAVIGATION_HANDLER(AccountLogOutSucceeded, StopBusy())
#undef CLIENT_NAVIGATION_HANDLER

void NavigationPanelView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The widget is marked as painting itself opaquely, so Qt does not clear it first and the
    // whole rectangle must be covered here.
    PaintBarBackground(painter, rect());
    if (!reason_->isHidden()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(BadgeRim, 1));
        painter.setBrush(BadgeFill);
        // A pen one pixel wide is centred on its path; the half-pixel inset puts the rim on the
        // badge's outermost pixels instead of blurring it across two.
        painter.drawRoundedRect(QRectF(ReasonBadge()).adjusted(0.5, 0.5, -0.5, -0.5), BadgeRadius,
                                BadgeRadius);
    } else if (offline_ && !offlineImage_.isNull()) {
        painter.drawImage(
            QPoint(width() - offlineImage_.width() - 2, height() / 2 - offlineImage_.height() / 2),
            offlineImage_);
    }
}

void NavigationPanelView::resizeEvent(QResizeEvent*) {
    Layout();
}

}  // namespace Client
