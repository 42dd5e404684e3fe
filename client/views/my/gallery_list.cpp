/*
 * Draws one row per gallery, a framed thumbnail beside title and description, and fetches each
 * picture the first time it is drawn. DrawItem takes the picture from the cache; on a miss
 * LoadThumbnail caches a placeholder and either has the local file decoded on the worker or asks
 * the controller for a download. A finished download only drops the cached entry and repaints, so
 * the next drawing finds the file available and decodes it. lock_ guards the pictures, the
 * decoding tickets and the pending downloads, and is not held while calling the controller.
 */
#include "client/views/my/gallery_list.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "client/controls/drawing.h"
#include "client/controls/fonts.h"
#include "client/model.h"
#include "core/format.h"
#include "core/log/logger.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/controller.h"
#include "logic/model/gallery.h"
#include "logic/model/record.h"
#include "logic/model/record_stream.h"

namespace Client {
namespace {

constexpr int GreyFrameStatus = 3;
// The narrowest the description column is shown in a list narrower than its two columns.
constexpr int kNarrowestDescription = 150;

std::shared_ptr<Logic::UserContext> ContextOf(const std::shared_ptr<Model>& model) {
    return model && !model->IsContextEmpty() ? model->GetUserContext() : nullptr;
}

// The gallery's "thumb" stream; empty when it has no thumbnail record or no such stream.
std::shared_ptr<Logic::RecordStream> ThumbStream(const Logic::Gallery& gallery) {
    const auto record = gallery.GetThumbnail();
    auto stream = record ? record->GetStream(Logic::RecordStreamType::Thumb) : nullptr;
    return stream && !stream->IsEmpty() ? stream : nullptr;
}

// The same record: the same object, or two copies of one photo.
bool SameRecord(const std::shared_ptr<Logic::Record>& a, const std::shared_ptr<Logic::Record>& b) {
    // Two different objects match only by a GUID that is not empty, so records without one are
    // never taken for the same photo.
    return a && b && (a == b || (!a->GetGuid().empty() && a->GetGuid() == b->GetGuid()));
}

// The description's line breaks become blanks: it is drawn on one line.
QString OneLine(const std::wstring& text) {
    QString line = QString::fromStdWString(text);
    // The pair is replaced first, so a "\r\n" becomes one blank instead of two.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return line;
}

void DrawLine(QPainter& painter, const QFont& font, const Rect& rect, const QString& text) {
    painter.setFont(font);
    const QString elided =
        QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, rect.Width()));
    painter.drawText(rect.ToQRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, elided);
}

}  // namespace

MyLumivaleGalleryList::MyLumivaleGalleryList(std::weak_ptr<Model> model,
                                             std::weak_ptr<Logic::Controller> controller) {
    model_ = std::move(model);
    controller_ = std::move(controller);
    if (auto m = model_.lock()) {
        m->Subscribe(this);
    }
}

// The model was given a plain pointer to this list, so the subscription has to end here. If the
// model is already gone there is nothing to undo.
MyLumivaleGalleryList::~MyLumivaleGalleryList() {
    if (auto m = model_.lock()) {
        m->Unsubscribe(this);
    }
}

bool MyLumivaleGalleryList::InitList() {
    UseSingleRowLook();
    ListColours& colours = Colours();
    colours.text = colours.selectedText = Qt::black;
    colours.background = Qt::white;
    SetExtraRowHeight(80);
    colours.activeOuter = colours.activeInner = colours.activeTop = colours.activeBottom =
        QColor(225, 225, 225);
    colours.inactiveOuter = colours.inactiveInner = colours.inactiveTop = colours.inactiveBottom =
        QColor(240, 240, 240);
    AddColumn(QStringLiteral("Icon"), 130);
    AddColumn(QStringLiteral("Description"), 700);
    // The description is cut at the list's right edge, never past it.
    SetGivingColumn(DescriptionColumn, kNarrowestDescription);
    MakeFonts();
    return Initialize();
}

// The regular font is made before the weight is raised to 700, so the two differ in weight alone.
void MyLumivaleGalleryList::MakeFonts() {
    client::theme::FontRecord record = client::theme::CurrentSystemFonts().message;
    regular_ = client::theme::MakeFont(record);
    record.weight = 700;
    bold_ = client::theme::MakeFont(record);
}

void MyLumivaleGalleryList::changeEvent(QEvent* event) {
    // The fonts are members built from the system's message font and would keep their old look if
    // they were not made again here.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
        MakeFonts();
        viewport()->update();
    }
    GdiUIListImpl::changeEvent(event);
}

// Null stands for a row out of range, and AddGallery stores a null pointer unchecked, so callers
// test the result in either case.
std::shared_ptr<Logic::Gallery> MyLumivaleGalleryList::GetGallery(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) {
        return nullptr;
    }
    return rows_[static_cast<std::size_t>(row)];
}

void MyLumivaleGalleryList::AddGallery(std::shared_ptr<Logic::Gallery> gallery) {
    rows_.push_back(std::move(gallery));
}

// The selection goes with the rows, because its row numbers would point at other galleries after
// the next fill. The cached pictures stay, so a refill does not decode them again.
void MyLumivaleGalleryList::ClearRows() {
    rows_.clear();
    ClearSelection();
}

// Without its ticket, a decoding that is still running is dropped when it ends. The pending
// downloads are kept: their requests still run, and their events remove the entries.
void MyLumivaleGalleryList::ReleaseRows() {
    ClearRows();
    std::lock_guard<std::mutex> guard(lock_);
    images_.clear();
    decoding_.clear();
}

// Returns -1 when there is no gallery, no model or no user context; callers treat a negative
// status as unknown.
int MyLumivaleGalleryList::GetStatus(const std::shared_ptr<Logic::Gallery>& gallery) const {
    const auto context = ContextOf(model_.lock());
    return context && gallery ? context->GetGalleryStatus(gallery) : -1;
}

// The picture is handed out by value, so drawing goes on without the lock. A null image means that
// nothing is cached for the gallery.
QImage MyLumivaleGalleryList::CachedImage(const std::wstring& galleryId) const {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = images_.find(galleryId);
    return found == images_.end() ? QImage() : found->second;
}

void MyLumivaleGalleryList::DrawItem(int row, int column, const Rect& cell, QPainter& painter) {
    const auto gallery = GetGallery(row);
    if (!gallery) {
        return;
    }
    if (GetColumnId(column) != IconColumn) {
        DrawDescription(*gallery, cell, painter);
        return;
    }
    const QImage image = ThumbnailOf(*gallery);
    const double w = image.width();
    const double h = image.height();
    // The picture is centred in the cell: one 100 wide in a cell of 130 starts 15 from the left
    // edge.
    const double x = (cell.Width() - w) * 0.5 + cell.left;
    const double y = (cell.Height() - h) * 0.5 + cell.top;
    painter.setRenderHint(QPainter::Antialiasing);
    const int status = GetStatus(gallery);
    if (status == SubscribedStatus || status == GreyFrameStatus) {
        const bool subscribed = status == SubscribedStatus;
        QPen pen(subscribed ? QColor(233, 183, 24) : QColor(104, 104, 104), 9.0);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The pen is 9 wide and centred on its line, so this frame reaches 6.5 outside the
        // picture. The second one reaches 4.5, which leaves a rim of 2 in the first colour.
        painter.drawRect(QRectF(x - 2, y - 2, w + 4, h + 4));
        pen.setColor(subscribed ? QColor(255, 247, 104) : QColor(68, 68, 68));
        painter.setPen(pen);
        painter.drawRect(QRectF(x, y, w, h));
    }
    // The picture comes last and covers the half of the frame that falls inside its edges.
    painter.drawImage(QRectF(x, y, w, h), image);
}

void MyLumivaleGalleryList::DrawDescription(const Logic::Gallery& gallery, const Rect& cell,
                                            QPainter& painter) {
    const int h = QFontMetrics(regular_).height();
    if (h <= 0) {
        return;
    }
    painter.setPen(Qt::black);
    // One line height stays free above the title. With a height of 16 the title takes 18 to 34
    // below the cell's top and the description 36 to 52.
    Rect line{cell.left + 2, cell.top + h + 2, cell.right, cell.top + 2 * h + 2};
    DrawLine(painter, bold_, line, QString::fromStdWString(gallery.Title));
    line.top += h + 2;
    line.bottom += h + 2;
    DrawLine(painter, regular_, line, OneLine(gallery.Description));
}

// A gallery without a usable stream gets the placeholder without caching it, so a thumbnail that
// turns up later is noticed at the next drawing.
QImage MyLumivaleGalleryList::ThumbnailOf(const Logic::Gallery& gallery) {
    QImage image = CachedImage(gallery.Id);
    if (image.isNull()) {
        if (const auto stream = ThumbStream(gallery)) {
            image = LoadThumbnail(stream, gallery.Id);
        }
    }
    return image.isNull() ? ScaledResource(PlaceholderImage) : image;
}

QImage MyLumivaleGalleryList::LoadThumbnail(const std::shared_ptr<Logic::RecordStream>& stream,
                                            const std::wstring& galleryId) {
    const auto controller = controller_.lock();
    // Nothing is cached in this case, so the next drawing tries again.
    if (!controller) {
        return {};
    }
    const bool download = !stream->IsAvailable();
    // Shown until the file is read on the worker, or while it downloads.
    const QImage image = ScaledResource(PlaceholderImage);
    if (!download) {
        Decode(stream->GetLocalLink(), galleryId);
    }
    bool ask = false;
    {
        // The picture is kept before the download is asked for, so an answer that comes at once
        // finds it and replaces it.
        std::lock_guard<std::mutex> guard(lock_);
        // The cached placeholder also keeps later drawings from starting the same load again.
        images_[galleryId] = image;
        // Downloads are keyed by stream id, and emplace succeeds only for a new one, so a stream
        // already being fetched is not asked for twice.
        if (download && pending_.emplace(stream->GetId(), galleryId).second) {
            ask = true;
        }
    }
    // The request is made after the lock is released: the answer may come within the call, and its
    // handler takes the same mutex, which cannot be locked twice by one thread.
    if (ask) {
        controller->RecordStreamGet(stream);
    }
    return image;
}

void MyLumivaleGalleryList::Decode(const std::wstring& link, const std::wstring& galleryId) {
    // Each decoding gets a new ticket, and only the latest one of a gallery may store its picture.
    // If ticket 5 is still running when 6 starts for the same gallery, the result of 5 is thrown
    // away.
    const unsigned ticket = ++decodings_;
    {
        std::lock_guard<std::mutex> guard(lock_);
        decoding_[galleryId] = ticket;
    }
    // The job reads and scales the file from its own copies of the link and id, so the gallery may
    // leave the list meanwhile. The function it returns hands the result to Decoded.
    worker_.Post([this, ticket, link, galleryId,
                  path = QString::fromStdWString(link).toStdString()]() -> Worker::Finish {
        QImage image = ScaleToFit(LoadImageFile(QString::fromStdString(path)));
        return [this, ticket, link, galleryId, image = std::move(image)] {
            Decoded(ticket, link, galleryId, image);
        };
    });
}

void MyLumivaleGalleryList::Decoded(unsigned ticket, const std::wstring& link,
                                    const std::wstring& galleryId, QImage image) {
    // An unreadable file gets the "not available" picture, which is cached like any other, so it
    // is not read again at every repaint.
    if (image.isNull()) {
        core::log::write(2, core::format(L"The thumbnail of gallery '%s' cannot be read: '%s'",
                                         galleryId, link));
        image = ScaledResource(NotAvailableImage);
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        const auto found = decoding_.find(galleryId);
        if (found == decoding_.end() || found->second != ticket) {
            return;  // released, or its file fetched again, since
        }
        decoding_.erase(found);
        images_[galleryId] = image;
    }
    viewport()->update();
}

bool MyLumivaleGalleryList::ForgetDownload(const Logic::RecordStream& stream) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = pending_.find(stream.GetId());
    if (found == pending_.end()) {
        return false;
    }
    // The gallery id lives in the pending entry, so that entry is erased last. With the picture
    // gone, the next drawing looks at the stream again.
    images_.erase(found->second);
    decoding_.erase(found->second);
    pending_.erase(found);
    return true;
}

// A download may serve rows that pending_ does not name, for example two galleries with the same
// photo, so every listed gallery is compared by its record.
void MyLumivaleGalleryList::ForgetListedThumbnail(const Logic::RecordStream& stream) {
    if (stream.GetType() != Logic::RecordStreamType::Thumb) {
        return;
    }
    const auto record = stream.GetRecord();
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& gallery : rows_) {
        if (!gallery || !SameRecord(gallery->GetThumbnail(), record)) {
            continue;
        }
        images_.erase(gallery->Id);
        decoding_.erase(gallery->Id);
        // The map is keyed by stream, so the gallery's entries have to be found by value.
        std::erase_if(pending_, [&](const auto& entry) { return entry.second == gallery->Id; });
    }
}

void MyLumivaleGalleryList::OnEvent(const Logic::Event::RecordStreamGetSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    if (const auto& stream = event.GetStream()) {
        // Both steps are needed: the first finds the gallery that asked for this stream, even if
        // it is no longer listed, and the second finds the listed ones showing the same record.
        ForgetDownload(*stream);
        ForgetListedThumbnail(*stream);
    }
    viewport()->update();
}

void MyLumivaleGalleryList::OnEvent(const Logic::Event::RecordStreamGetFailed& event) {
    if (Repost(event)) {
        return;
    }
    const auto& stream = event.GetStream();
    std::wstring galleryId;
    if (stream) {
        {
            // The gallery id is read before ForgetDownload, which erases the entry that holds it.
            std::lock_guard<std::mutex> guard(lock_);
            const auto found = pending_.find(stream->GetId());
            if (found != pending_.end()) {
                galleryId = found->second;
            }
        }
        ForgetDownload(*stream);
    }
    if (!galleryId.empty()) {
        // The picture is loaded and scaled before the lock is taken. Once cached, it keeps the
        // failed download from being asked for again at each repaint, until the entry is dropped.
        const QImage image = ScaledResource(NotAvailableImage);
        std::lock_guard<std::mutex> guard(lock_);
        images_[galleryId] = image;
    }
    viewport()->update();
}

QImage MyLumivaleGalleryList::ScaledResource(int id) {
    return ScaleToFit(LoadImageResource(id));
}

// Fits a picture into the thumbnail box, keeping its proportions and never enlarging it. In a box
// of 100 by 75, one of 400 by 200 has the scales 0.25 and 0.375, takes the smaller and becomes 100
// by 50, while one of 60 by 40 keeps its size. A null image gives a null image, which Decoded
// relies on to notice an unreadable file.
QImage MyLumivaleGalleryList::ScaleToFit(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        return {};
    }
    double w = image.width();
    double h = image.height();
    const double scale = std::min(ThumbWidth / w, ThumbHeight / h);
    if (scale < 1.0) {
        w *= scale;
        h *= scale;
    }
    // A hair above the product: a side scaled to exactly 100 or 75 is not cut to 99 or 74.
    const int width = std::max(1, static_cast<int>(w + 1e-6));
    const int height = std::max(1, static_cast<int>(h + 1e-6));
    // This also runs on the worker, where a QImage may be painted on. Its pixels start out
    // undefined, so it is cleared before a picture with transparent parts is drawn over it.
    QImage scaled(width, height, QImage::Format_ARGB32_Premultiplied);
    scaled.fill(Qt::transparent);
    QPainter painter(&scaled);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, width, height), image);
    return scaled;
}

}  // namespace Client
