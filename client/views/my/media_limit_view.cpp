/*
 * Tells the user that the photo limit is reached, with wording that depends on the account's
 * profile, and offers a link to the upgrade page. UpdateText picks the message and lays the view
 * out again; Layout places the controls and then fits the fonts. Closing is only posted to the
 * holder as Dismiss.
 */
#include "client/views/my/media_limit_view.h"

#include <QDesktopServices>
#include <QLabel>
#include <string>

#include "client/controls/fonts.h"
#include "client/model.h"
#include "client/notify_popups.h"
#include "logic/account/context/user_context.h"

namespace Client {
namespace {

constexpr int MediaLimitBackground = 162;

const wchar_t* const Generic = L"Please upgrade Lumivale to share additional photos.";

// The message for the account's profile; a premium account without a positive limit gets the
// generic one rather than "up to 0 photos".
std::wstring MessageFor(const Logic::UserProfile* profile) {
    if (profile == nullptr) {
        return Generic;
    }
    // Lower-casing lets "Premium" and "PREMIUM" match the same branch; an unknown type falls
    // through to the generic text.
    const std::wstring type = QString::fromStdWString(profile->Type).toLower().toStdWString();
    if (type == L"free") {
        return L"To share more photos, upgrade to Lumivale Premium (free when you complete your "
               L"profile) or Lumivale Unlimited.";
    }
    if (type == L"premium" && profile->Limit > 0) {
        return L"Lumivale Premium allows you to share up to " + std::to_wstring(profile->Limit) +
               L" photos. To share unlimited photos, upgrade to Lumivale Unlimited.";
    }
    return Generic;
}

}  // namespace

MediaLimitView::MediaLimitView(std::weak_ptr<Model> model,
                               std::weak_ptr<Logic::Controller> controller)
    : ListOverlay(std::move(model), ViewId, std::move(controller), MediaLimitBackground) {
    // Kept as a replaceable function, so a caller can put its own in place of the desktop browser;
    // the link handler checks it for being empty before the call.
    OpenUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    MakeTitle(QStringLiteral("More Photos. More Love"), 1);
    MakeMessage(3);
    // The link in the site's gold; opening the page is left to OpenUrl.
    link_ = MakeLink(this, QStringLiteral("Upgrade Now"));
    link_->setFont(client::theme::font_manager::instance()->Font(2));
    link_->setAlignment(Qt::AlignCenter);
    link_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(link_, &QLabel::linkActivated, this, [this] {
        if (OpenUrl) {
            OpenUrl(QUrl(SiteAddress() + QStringLiteral("/upgrade.php")));
        }
    });
    close_ = MakeButton(CloseButton, 104);
    SetFocusWindow(close_);
}

void MediaLimitView::UpdateText() {
    const auto model = LockModel();
    if (!model) {
        return;
    }
    // Stays empty when the account context is empty, so the message is blanked then, whereas an
    // expired model returned earlier and kept the old text.
    std::wstring text;
    if (!model->IsContextEmpty()) {
        const auto context = model->GetUserContext();
        const auto profile = context ? context->GetProfile() : nullptr;
        text = MessageFor(profile.get());
    }
    SetMessage(text);
    // A new text may need another font size, and the fitting happens in Layout.
    Layout();
}

void MediaLimitView::Layout() {
    if (!LockModel()) {
        return;
    }
    // The base layout runs first, then the controls get their places, and FitLabels comes last
    // because it compares each text with the label's final size.
    ListOverlay::Layout();
    Place(MessageLabel(), 8, 40, 365, 120);
    Place(link_, 150, 164, 140, 24);
    Place(close_, 300, 164);
    FitLabels();
}

void MediaLimitView::Command(int id) {
    // The close button and the cancel command end the same way.
    if (id == CloseButton || id == kCommandCancel) {
        Post({Dismiss});
    }
}

}  // namespace Client
