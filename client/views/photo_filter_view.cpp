/*
 * Draws a gradient strip holding a sentence with an owner's name and, right after it, a label that
 * acts as a link. SetOwnerText writes the sentence, raises visible_ and runs Layout, which centres
 * the two labels as one group and shows them; a resize runs Layout again. Mouse events of the link
 * pass through eventFilter, and a left click there becomes OnCommand, which asks the model to
 * reset the playlist filter.
 */
#include "client/views/photo_filter_view.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "client/controls/button_base.h"
#include "client/controls/drawing.h"
#include "client/controls/fonts.h"
#include "client/model.h"

namespace Client {
namespace {

using client::theme::font_manager;

// The label is measured only as far as its first 94 characters.
constexpr int MeasuredChars = 94;

QLabel* MakeText(QWidget* parent, int font, QColor colour) {
    auto* label = new QLabel(parent);
    label->setFont(font_manager::instance()->Font(font));
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

}  // namespace

PhotoFilterView::PhotoFilterView(std::weak_ptr<Model> model,
                                 std::weak_ptr<Logic::Controller> controller, QWidget* parent)
    : ComponentView(std::move(model), ViewId, std::move(controller)),
      label_(MakeText(this, 4, Qt::black)),
      link_(MakeText(this, 9, QColor(0xFF, 0xC2, 0x0E))) {
    setParent(parent);
    // paintEvent fills the whole rectangle, so Qt need not erase first; a paintEvent that left
    // gaps would show stale pixels there.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (auto m = LockModel()) {
        m->Subscribe(this);
    }
    label_->setObjectName(QStringLiteral("label194"));
    label_->setText(QStringLiteral("Currently viewing photos from"));
    link_->setObjectName(QStringLiteral("link195"));
    link_->setText(QStringLiteral("Return to All Photos"));
    link_->setCursor(Qt::PointingHandCursor);
    link_->setMouseTracking(true);
    link_->installEventFilter(this);
    link_->hide();
}

PhotoFilterView::~PhotoFilterView() {
    // The model was given a raw pointer to this view, so the subscription has to end before the
    // object goes.
    if (auto m = LockModel()) {
        m->Unsubscribe(this);
    }
}

void PhotoFilterView::SetOwnerText(const std::wstring& owner) {
    label_->setText(
        QStringLiteral("Currently viewing photos from %1 - ").arg(QString::fromStdWString(owner)));
    visible_ = true;
    Layout();
}

void PhotoFilterView::Layout() {
    // The fixed words take 33 characters, so an owner name of up to 61 is measured whole; past
    // that the label is narrower than its text.
    const QString text = label_->text().left(MeasuredChars);
    const int wl = MeasureText(label_->font(), text).width();
    const QSize link = MeasureText(link_->font(), link_->text());
    // The 2 pixel gap before the link is left out of the centring: with a width of 800, wl 300 and
    // a link 120 wide, x0 is 190 and the link starts at 492. Texts wider than the bar make x0
    // negative.
    const int x0 = (width() - link.width() - wl) / 2;
    const int labelHeight = static_cast<int>(height() * 0.9);
    label_->setGeometry(x0, (height() - labelHeight) / 2, wl, labelHeight);
    link_->setGeometry(x0 + wl + 2, (height() - link.height()) / 2, link.width(), link.height());
    label_->show();
    link_->show();
}

void PhotoFilterView::OnCommand(int id, int code) {
    if (id != LinkId || code != kButtonClicked) {
        return;
    }
    if (auto model = LockModel()) {
        model->ResetPlaylistFilter();
    }
}

bool PhotoFilterView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == link_) {
        QFont font = link_->font();
        switch (event->type()) {
            case QEvent::Enter:
                font.setUnderline(true);
                link_->setFont(font);
                break;
            case QEvent::Leave:
                font.setUnderline(false);
                link_->setFont(font);
                break;
            case QEvent::MouseButtonRelease:
                // The position is relative to the link, so a release after dragging off it does
                // not count as a click.
                if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
                    link_->rect().contains(
                        static_cast<QMouseEvent*>(event)->position().toPoint())) {
                    OnCommand(LinkId, kButtonClicked);
                    return true;
                }
                break;
            default:
                break;
        }
    }
    return ComponentView::eventFilter(watched, event);
}

void PhotoFilterView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    FillGradientRect(painter, Rect::From(rect()), QColor(0xA3, 0xBF, 0xEF),
                     QColor(0x47, 0x86, 0xD3));
}

void PhotoFilterView::resizeEvent(QResizeEvent*) {
    Layout();
    update();
}

}  // namespace Client
