/*
 * Words the account's photo count as one line of text and places a link right after it. Each
 * handled event ends in UpdateText, which takes the count from QuotaPhotos, the wording from
 * QuotaText, and then calls Layout, because the link's position follows the width of the new text.
 * The model is held weakly: it is locked for each use, and an expired one is skipped.
 */
#include "client/views/my/profile_bar.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPainter>
#include <QUrl>
#include <algorithm>
#include <cwctype>

#include "client/controls/button_kinds.h"
#include "client/controls/drawing.h"
#include "client/controls/fonts.h"
#include "client/model.h"
#include "client/notify_popups.h"
#include "logic/account/context/user_context.h"
#include "logic/model/record.h"
#include "logic/model/user_profile.h"
#include "logic/store/record_cache.h"

namespace Client {
namespace {

constexpr int kQuotaFont = 4;

std::wstring Lower(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return text;
}

std::wstring Photos(int n) {
    return std::to_wstring(n) + (n == 1 ? L" photo" : L" photos");
}

}  // namespace

// The context is tested for emptiness before it is fetched, and a null one still counts as no
// guest.
bool IsGuestSignedIn(const std::shared_ptr<Model>& model) {
    if (!model || model->IsContextEmpty()) {
        return false;
    }
    const auto context = model->GetUserContext();
    return context && context->IsGuest();
}

int PhotosShown(const Logic::UserContext& context) {
    const auto records = context.GetRecords();
    return records ? static_cast<int>(records->CountRecords(context.GetUid(), false)) : 0;
}

// The guest's count comes from the local records, so it needs no profile; a negative count in a
// profile is taken as 0.
int QuotaPhotos(const Logic::UserContext& context) {
    if (context.IsGuest()) {
        return PhotosShown(context);
    }
    const auto profile = context.GetProfile();
    return profile ? std::max(0, profile->Uploaded) : 0;
}

// The order of the cases matters. The guest comes first, so even none reads "0 photos added",
// while an account with none gets an empty text. With limit 200, 150 uploaded gives "150 photos -
// 50 remaining", and 210 gives "0 remaining" rather than a negative number.
std::wstring QuotaText(const std::wstring& type, int limit, int uploaded, bool guest) {
    if (guest) {
        return Photos(uploaded) + L" added";
    }
    if (uploaded <= 0) {
        return {};
    }
    if (Lower(type) == L"unlimited") {
        return Photos(uploaded) + L" shared (no limit)";
    }
    return Photos(uploaded) + L" - " + std::to_wstring(std::max(0, limit - uploaded)) +
           L" remaining";
}

MyLumivaleProfileBar::MyLumivaleProfileBar(std::weak_ptr<Model> model,
                                           std::weak_ptr<Logic::Controller> controller)
    : ComponentView(std::move(model), ViewId, std::move(controller)), text_(new QLabel(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    text_->setFont(client::theme::font_manager::instance()->Font(kQuotaFont));
    text_->setAttribute(Qt::WA_TranslucentBackground);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    link_ = new GdiUITextButtonImpl(this, LinkId, L"(Upgrade)");
    link_->bold = 0;
    link_->normalTextColor = QColor(0, 0, 255);
    link_->hotTextColor = QColor(122, 73, 0);
    link_->Create();
    connect(link_, &GdiUIControlImpl::Command, this, [this](int id, int code) {
        if (id == LinkId && code == kButtonClicked) {
            OpenUpgradePage();
        }
    });
    // Subscribed last, when the label and the link that UpdateText works on exist.
    if (auto m = LockModel()) {
        m->Subscribe(this);
    }
}

MyLumivaleProfileBar::~MyLumivaleProfileBar() {
    if (auto m = LockModel()) {
        m->Unsubscribe(this);
    }
}

void MyLumivaleProfileBar::UpdateText() {
    const auto model = LockModel();
    if (!model || model->IsContextEmpty()) {
        return;
    }
    const auto context = model->GetUserContext();
    const auto profile = context ? context->GetProfile() : nullptr;
    // The guest needs a profile here too, although only the type and limit are read from it and
    // his text uses neither.
    if (!profile) {
        return;
    }
    text_->setText(QString::fromStdWString(
        QuotaText(profile->Type, profile->Limit, QuotaPhotos(*context), context->IsGuest())));
    Layout();
}

// At height 26 the label is 23 high and starts at y 1. A text 100 wide gives a label from x 2 to
// 106 and puts the link at x 110.
void MyLumivaleProfileBar::Layout() {
    const int textWidth = MeasureText(text_->font(), text_->text()).width();
    const int textHeight = height() * 9 / 10;
    text_->setGeometry(2, (height() - textHeight) / 2, textWidth + 4, textHeight);
    text_->show();
    link_->move(textWidth + 10, (height() - link_->height()) / 2);
    // Asked again at each layout, so a change between guest and account shows with the next text.
    link_->setVisible(!IsGuestSignedIn(LockModel()));
}

void MyLumivaleProfileBar::OpenUpgradePage() {
    QDesktopServices::openUrl(QUrl(SiteAddress() + QStringLiteral("/upgrade.php")));
}

QString MyLumivaleProfileBar::Text() const {
    return text_->text();
}

// Relative to the bar, so the answer holds even while the bar itself is hidden.
bool MyLumivaleProfileBar::IsLinkShown() const {
    return link_->isVisibleTo(this);
}

QWidget* MyLumivaleProfileBar::Link() const {
    return link_;
}

void MyLumivaleProfileBar::paintEvent(QPaintEvent*) {
    // The widget is marked opaque, so Qt clears nothing beforehand and the whole area must be
    // filled here.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}

void MyLumivaleProfileBar::resizeEvent(QResizeEvent*) {
    Layout();
    update();
}

// A re-posted event stops here and is handled on its second arrival, as UpdateText touches
// widgets.
#define CLIENT_QUOTA_HANDLER(name)                                        \
    void MyLumivaleProfileBar::OnEvent(const Logic::Event::name& event) { \
        if (Repost(event)) {                                              \
            return;                                                       \
        }                                                                 \
        UpdateText();                                                     \
    }
CLIENT_QUOTA_HANDLER(AccountGetProfileSucceeded)
CLIENT_QUOTA_HANDLER(AccountGetProfileFailed)
CLIENT_QUOTA_HANDLER(RecordDelSucceeded)
CLIENT_QUOTA_HANDLER(RecordsGone)
CLIENT_QUOTA_HANDLER(RecordsAdded)
CLIENT_QUOTA_HANDLER(RecordPutSucceeded)
#undef CLIENT_QUOTA_HANDLER

}  // namespace Client
