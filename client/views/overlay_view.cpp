/*
 * Gives concrete overlays their panel, their control factories and one route for commands. Button
 * clicks reach Command directly, while dialog keys pass through OnDialogCommand first. The panel
 * is composed with what lies under it into cache_, and paintEvent draws that copy until a show,
 * move, resize, stretch or change underneath makes it stale. StretchPanel changes background_, and
 * a following Layout gives the view its new size.
 */
#include "client/views/overlay_view.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <algorithm>

#include "client/controls/drawing.h"
#include "client/controls/fonts.h"
#include "client/resources_text.h"

namespace Client {

// background_ is copied from picture_, which relies on picture_ being declared first in the class.
// If the picture cannot be loaded, the view falls back to 320 by 120.
OverlayView::OverlayView(std::weak_ptr<Model> model, int viewId,
                         std::weak_ptr<Logic::Controller> controller, int backgroundPicture)
    : ComponentView(std::move(model), viewId, std::move(controller)),
      picture_(LoadImageResource(backgroundPicture)),
      background_(picture_) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(background_.isNull() ? QSize(320, 120) : background_.size());
}

QLabel* OverlayView::MakeTitle(const QString& text, int font, Qt::Alignment align) {
    // A later call returns the existing label and ignores its arguments; the text is not replaced.
    if (title_ == nullptr) {
        title_ = MakeLabel(text, font, align);
    }
    return title_;
}

QLabel* OverlayView::MakeLabel(const QString& text, int font, Qt::Alignment align) {
    auto* label = new QLabel(text, this);
    label->setFont(client::theme::font_manager::instance()->Font(font));
    label->setAlignment(align);
    label->setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    return label;
}

QLineEdit* OverlayView::MakeBox(int maxLength, bool password, int font, bool keepBreaks) {
    auto* box = new QLineEdit(this);
    box->setMaxLength(maxLength);
    box->setFont(client::theme::font_manager::instance()->Font(font));
    if (password) {
        box->setEchoMode(QLineEdit::Password);
    }
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    box->setPalette(palette);
    if (!keepBreaks) {
        KeepOneLine(box);
    }
    // textEdited fires for the user's typing but not for setText, so filling a box from code
    // leaves a refusal standing. Editing a box other than the refused one leaves it too.
    connect(box, &QLineEdit::textEdited, this, [this, box] {
        if (refused_ == box) {
            SetMessage({});
        }
    });
    return box;
}

GdiUIEmphasizedButton* OverlayView::MakeButton(int id, int textId) {
    auto button = new GdiUIEmphasizedButton(this, id, std::wstring(Resources::String(textId)));
    button->Create();
    connect(button, &GdiUIControlImpl::Command, this, [this](int command, int code) {
        if (code == kButtonClicked) {
            Command(command);
        }
    });
    buttons_.push_back(button);
    return button;
}

GdiUIEmphasizedButton* OverlayView::ButtonById(int id) const {
    for (const auto& button : buttons_) {
        if (button->GetControlId() == id) {
            return button;
        }
    }
    return nullptr;
}

// The label starts empty, and a later call returns it with its first font. Until a view calls
// this, SetMessage has nowhere to show its text.
QLabel* OverlayView::MakeMessage(int font) {
    if (message_ == nullptr) {
        message_ = MakeLabel(QString(), font, Qt::AlignLeft | Qt::AlignTop);
        message_->setWordWrap(true);
    }
    return message_;
}

void OverlayView::SetMessage(const std::wstring& text) {
    // Any new message ends the link to a refused box, so later typing there cannot wipe an
    // unrelated message.
    refused_ = nullptr;
    if (message_ != nullptr) {
        message_->setText(QString::fromStdWString(text));
        OnMessageChanged();
    }
}

void OverlayView::SetRefusal(const std::wstring& text, QLineEdit* box) {
    SetMessage(text);
    // Must follow SetMessage, which clears refused_. OnMessageChanged therefore runs before the
    // box is recorded.
    refused_ = box;
}

void OverlayView::Place(QWidget* child, int x, int y, int cx, int cy, bool visible) {
    PlaceChild(child, cx, cy, visible, x, y);
}

void OverlayView::Layout() {
    if (!LockModel()) {
        return;
    }
    resize(background_.isNull() ? size() : background_.size());
    if (QWidget* parent = parentWidget()) {
        // A panel larger than its parent is pinned to 0 rather than given a negative position. In
        // a parent 1000 wide a panel of 320 goes to x 340; in one 300 wide, -10 becomes 0.
        const int x = std::max(0, (parent->width() - width()) / 2);
        const int y = std::max(0, (parent->height() - height()) / 2);
        move(x, y);
    }
    if (title_ != nullptr) {
        Place(title_, TitleInset, 2, width() - 2 * TitleInset, 25);
    }
}

// Works from the untouched picture_, so repeated calls do not add up, and a negative extra counts
// as 0. Nothing happens if the height is already right or stretchY lies outside the picture.
void OverlayView::StretchPanel(int extra, int stretchY) {
    const int height = picture_.height() + std::max(0, extra);
    if (picture_.isNull() || height == background_.height() || stretchY < 0 ||
        stretchY >= picture_.height()) {
        return;
    }
    if (height == picture_.height()) {
        background_ = picture_;
    } else {
        QImage tall(picture_.width(), height, picture_.format());
        tall.fill(Qt::transparent);
        QPainter painter(&tall);
        // Source mode copies pixels with their alpha instead of blending them, which keeps the
        // panel's transparent parts as they are.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(0, 0), picture_, QRect(0, 0, picture_.width(), stretchY));
        const QImage row = picture_.copy(0, stretchY, picture_.width(), 1);
        // For a picture 200 high with stretchY 120 and extra 30, rows 0 to 119 are copied, row 120
        // fills 120 to 149, and the picture's rows 120 to 199 land on 150 to 229.
        for (int y = stretchY; y < stretchY + extra; ++y) {
            painter.drawImage(QPoint(0, y), row);
        }
        painter.drawImage(QPoint(0, stretchY + extra), picture_,
                          QRect(0, stretchY, picture_.width(), picture_.height() - stretchY));
        painter.end();
        background_ = tall;
    }
    // The view keeps its old size until Layout runs, so the size test in paintEvent would not
    // notice the change.
    cache_ = QPixmap();
    update();
}

void OverlayView::OnDialogCommand(int id) {
    // A key press does not pass through the button, so its enabled and visible state is checked
    // here. Other ids go straight to Command.
    if (id == kCommandOk) {
        const auto* button = ButtonById(id);
        if (button == nullptr || !button->isEnabled() || !button->isVisible()) {
            return;
        }
    }
    Command(id);
}

void OverlayView::paintEvent(QPaintEvent* /*event*/) {
    // Ordinary repaints, such as a label's new text, reuse the copy. The inner block ends the
    // painter on cache_ before the copy is drawn.
    if (cache_.isNull() || cache_.size() != size()) {
        cache_ = QPixmap(size());
        QPainter memory(&cache_);
        PaintBackground(memory, background_, rect());
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, cache_);
    PaintOver(painter);
}

void OverlayView::OnPixelsUnderChanged() {
    // Told from inside a paint (the picture under may be drawn while this view composes): the
    // copy is dropped on the loop's next turn, never under a painter that writes into it.
    if (recompose_) {
        return;
    }
    // Several changes within one turn of the loop lead to a single recomposition. Passing this as
    // the context lets Qt drop the queued call if the view is destroyed first.
    recompose_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            recompose_ = false;
            cache_ = QPixmap();
            RefreshBackgrounds();
            update();
        },
        Qt::QueuedConnection);
}

void OverlayView::showEvent(QShowEvent* event) {
    // What lies underneath may have changed while the view was hidden, so an old copy is not
    // reused.
    cache_ = QPixmap();
    ComponentView::showEvent(event);
    RefreshBackgrounds();
}

void OverlayView::moveEvent(QMoveEvent* event) {
    // The copy contains the pixels of the old position and would look wrong at the new one.
    cache_ = QPixmap();
    ComponentView::moveEvent(event);
}

void OverlayView::hideEvent(QHideEvent* event) {
    ComponentView::hideEvent(event);
    OnHidden();
}

}  // namespace Client
