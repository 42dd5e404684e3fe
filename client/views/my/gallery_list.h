#pragma once
// The list of galleries of the Galleries section (control 193): one row per gallery of the
// account's cache, its thumbnail in the Icon column (framed gold when subscribed, grey for status
// 3) and its title and description in the Description column. It owns the scaled thumbnails per
// gallery and the downloads it asked for, and hears the stream events itself: it subscribes to
// the model's dispatcher when built and unsubscribes when it goes. Interface thread; its event
// handlers re-post themselves; a thumbnail file is read on the list's worker thread and its
// picture taken back on the interface thread. Missing thumbnails (and those being read) show the
// placeholder picture, failed or undecodable ones the "not available" picture; nothing here
// throws.
#include <QFont>
#include <QImage>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/controls/list.h"
#include "client/simple_view.h"
#include "client/views/my/tile_worker.h"

namespace Logic {
class Gallery;
class Record;
class RecordStream;
}  // namespace Logic

namespace Client {

class MyLumivaleGalleryList : public GdiUIListImpl<MyLumivaleGalleryList>, public SimpleView {
public:
    static constexpr int ControlId = 193;
    static constexpr int IconColumn = 0;
    static constexpr int DescriptionColumn = 1;
    static constexpr int PlaceholderImage = 154;
    static constexpr int NotAvailableImage = 193;
    // The box a thumbnail is fitted into.
    // GetStatus of a gallery the account subscribes to.
    static constexpr int SubscribedStatus = 0;
    static constexpr int ThumbWidth = 100;
    static constexpr int ThumbHeight = 75;

    MyLumivaleGalleryList(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller);
    ~MyLumivaleGalleryList() override;

    QObject* PostTarget() override { return this; }

    // The list's hooks.
    bool InitList();
    int GetItemCount() { return static_cast<int>(rows_.size()); }
    QString GetItemText(int, int) { return {}; }
    void DrawItem(int row, int column, const Rect& cell, QPainter& painter);

    // The row's gallery; empty for a row out of range.
    std::shared_ptr<Logic::Gallery> GetGallery(int row) const;
    // Neither touches the thumbnails nor the downloads.
    void AddGallery(std::shared_ptr<Logic::Gallery> gallery);
    void ClearRows();
    // No rows and no kept pictures (My Lumivale closed); the downloads asked for stay asked.
    void ReleaseRows();
    // The gallery's status as the account holds it (read under its lock); -1 without an account.
    int GetStatus(const std::shared_ptr<Logic::Gallery>& gallery) const;

    // The image fitted into 100 x 75 keeping its proportions; smaller images keep their size.
    static QImage ScaleToFit(const QImage& image);

    // The picture kept for a gallery (null when none is kept yet).
    QImage CachedImage(const std::wstring& galleryId) const;

    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::RecordStreamGetSucceeded& event) override;
    void OnEvent(const Logic::Event::RecordStreamGetFailed& event) override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void DrawIcon(const Logic::Gallery& gallery, const Rect& cell, QPainter& painter);
    void DrawDescription(const Logic::Gallery& gallery, const Rect& cell, QPainter& painter);
    // The thumbnail of the gallery to paint, kept once made; the placeholder (not kept) when the
    // gallery has no thumbnail record.
    QImage ThumbnailOf(const Logic::Gallery& gallery);
    // The stream's picture scaled; the placeholder while the file is not on disk, when the
    // stream's download is asked for once.
    QImage LoadThumbnail(const std::shared_ptr<Logic::RecordStream>& stream,
                         const std::wstring& galleryId);
    // Forgets the download of the stream and the picture kept for its gallery; false when this
    // list did not ask for it.
    bool ForgetDownload(const Logic::RecordStream& stream);
    // Forgets the pictures and downloads of every listed gallery whose thumbnail record the
    // stream belongs to, whoever fetched it.
    void ForgetListedThumbnail(const Logic::RecordStream& stream);
    // Reads the file of a gallery's thumbnail on the worker; its picture is kept when it comes,
    // unless the gallery's pictures were let go or its file fetched again meanwhile.
    void Decode(const std::wstring& link, const std::wstring& galleryId);
    void Decoded(unsigned ticket, const std::wstring& link, const std::wstring& galleryId,
                 QImage image);
    static QImage ScaledResource(int id);
    void MakeFonts();

    std::vector<std::shared_ptr<Logic::Gallery>> rows_;
    std::map<std::wstring, QImage> images_;
    std::map<int, std::wstring> pending_;
    // The galleries whose thumbnail file is being read, by the ticket of the reading.
    std::map<std::wstring, unsigned> decoding_;
    unsigned decodings_ = 0;
    mutable std::mutex lock_;
    QFont regular_;
    QFont bold_;
    // Last: it goes first, its thread joined, before anything its finishes touch.
    using Worker = photo_tiles::TileWorker;
    Worker worker_;
};

}  // namespace Client
