#pragma once
// Shared pieces of the photo list tests: a recording controller that also notes the photo
// operations, an account context with local photo records whose thumbnails are solid-colour
// JPEG files, a pixel probe of a tile's centre, a probe for a tile's stripes and an answer to the
// next message box.
#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QListView>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "client/model.h"
#include "client/views/my/photo_tile_model.h"
#include "client/views/my/photo_tiles.h"
#include "client/views/my/photos_list.h"
#include "client_fixture.h"
#include "core/text.h"
#include "logic/account/context/user_context.h"
#include "logic/model/base_record.h"
#include "logic/model/record_stream.h"
#include "logic/model/record_stream_type.h"
#include "logic/store/config_file.h"
#include "logic/store/user.h"

namespace lumivale::test {

// The recording controller with the photo operations noted too (by the photo's guid); any
// thread.
class PhotoController : public RecordingController {
public:
    using RecordingController::RecordingController;
    void RecordPut(const std::wstring& file, const std::wstring& title) override {
        Note(L"RecordPut(" + file + L"," + title + L")");
    }
    void RecordPutBatch(const std::vector<std::wstring>& files,
                        const std::wstring& title) override {
        for (const auto& file : files) {
            RecordPut(file, title);
        }
    }
    void RecordPutPending(const std::shared_ptr<Logic::Record>& r) override {
        Note(L"RecordPutPending(" + r->GetGuid() + L")");
    }
    void RecordRemove(const std::shared_ptr<Logic::RecordStream>& s) override {
        Note(L"RecordRemove(" + s->GetParent()->GetGuid() + L")");
    }
    void RecordUpdateAttributes(const std::shared_ptr<Logic::Record>& r) override {
        Note(L"RecordUpdateAttributes(" + r->GetGuid() + L")");
    }
    void RecordDescriptionUpdate(const std::shared_ptr<Logic::Record>& r) override {
        Note(L"RecordDescriptionUpdate(" + r->GetGuid() + L")");
    }
    void RecordStreamGet(const std::shared_ptr<Logic::RecordStream>& s) override {
        Note(L"RecordStreamGet(" + s->GetParent()->GetGuid() + L")");
    }
};

// A solid-colour JPEG file (made folders included).
inline void WriteJpeg(const std::filesystem::path& file, QColor colour, QSize size = {100, 75}) {
    std::filesystem::create_directories(file.parent_path());
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    image.save(QString::fromStdString(file.string()), "JPEG", 95);
}

// The local file of a photo record's thumbnail.
inline std::filesystem::path PhotoThumbFile(const std::shared_ptr<Logic::Record>& record) {
    return core::to_path(record->GetStream(Logic::RecordStreamType::Thumb)->GetLocalLink());
}

// Adds a photo record (original and thumbnail streams, its files in the folder) to the account
// context; its thumbnail file is written when `colour` is valid. A `waiting` one joins the
// account upload-pending, with its original file too (the upload sends it).
inline std::shared_ptr<Logic::Record> AddPhotoRecord(Logic::UserContext& context,
                                                     const std::wstring& guid,
                                                     const std::wstring& owner,
                                                     const std::filesystem::path& folder,
                                                     const std::wstring& title, QColor colour,
                                                     bool waiting = false) {
    auto record = std::make_shared<Logic::PhotoRecord>();
    record->SetGuid(guid);
    record->SetOwner(owner);
    record->SetFolder(core::from_path(folder));
    record->SetDescription(title);
    for (const auto& type : {Logic::RecordStreamType::Original, Logic::RecordStreamType::Thumb}) {
        auto stream = record->CreateStream(type);
        stream->SetParent(record);
        record->AddStream(stream);
    }
    record->SetUploadPending(waiting);
    context.AddRecord(record);
    if (colour.isValid()) {
        WriteJpeg(PhotoThumbFile(record), colour);
    }
    if (waiting) {
        WriteJpeg(
            core::to_path(record->GetStream(Logic::RecordStreamType::Original)->GetLocalLink()),
            colour, {640, 480});
    }
    return record;
}

// The model, a signed-in account ("ann@example.org" unless given) with photos of its own in a
// private folder, the recording controller and a photo list over them (not shown until the test
// shows it). Interface thread.
struct PhotoListWorld {
    explicit PhotoListWorld(std::wstring account = L"ann@example.org") : login(std::move(account)) {
        EnsureApplication();
        folder = TestHome() / "photos" / std::to_string(++Serial());
        std::filesystem::create_directories(folder);
        auto settings =
            std::make_shared<Logic::ConfigSection>(std::make_shared<Logic::User>(login, L"secret"));
        context = std::make_shared<Logic::UserContext>(model, settings);
        model->SetUserContext(context);
        list = std::make_unique<Client::MyLumivaleMyPhotosList>(model, controller);
        list->resize(640, 300);
    }
    ~PhotoListWorld() {
        list.reset();
        model->ResetUserContext();
    }
    static int& Serial() {
        static int serial = 0;
        return serial;
    }

    // A photo record of the account (guid "<login's name>/<name>", "ann/<name>"); its thumbnail
    // file is written when `colour` is valid.
    std::shared_ptr<Logic::Record> AddPhoto(const std::wstring& name, QColor colour,
                                            const std::wstring& title = {}) {
        return AddPhotoRecord(*context, login.substr(0, login.find(L'@')) + L"/" + name, login,
                              folder, title, colour);
    }
    static std::filesystem::path ThumbFile(const std::shared_ptr<Logic::Record>& record) {
        return PhotoThumbFile(record);
    }

    void Select(std::initializer_list<int> rows) {
        auto* selection = list->View()->selectionModel();
        selection->clearSelection();
        for (const int row : rows) {
            selection->select(list->View()->model()->index(row, 0), QItemSelectionModel::Select);
        }
    }

    std::wstring login;
    std::filesystem::path folder;
    std::shared_ptr<Client::Model> model = std::make_shared<Client::Model>();
    std::shared_ptr<PhotoController> controller = std::make_shared<PhotoController>(model);
    std::shared_ptr<Logic::UserContext> context;
    std::unique_ptr<Client::MyLumivaleMyPhotosList> list;
};

// The list as shown once the tile of the row is drawn: a paint asks for the tiles shown, which
// are drawn off the interface thread.
inline QImage ShownTiles(Client::MyLumivaleMyPhotosList& list, int row) {
    QListView* view = list.View();
    view->viewport()->grab();
    PumpUntil([&] { return list.Tiles()->IsDrawn(row); });
    return view->viewport()->grab().toImage();
}

// The colour at a point of a row's tile, offset from its centre, as shown on screen.
inline QColor TilePixel(Client::MyLumivaleMyPhotosList& list, int row, QPoint offset = {}) {
    QListView* view = list.View();
    const QRect cell = view->visualRect(view->model()->index(row, 0));
    return ShownTiles(list, row).pixelColor(cell.center() + offset);
}

inline bool Near(QColor a, QColor b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// True when the tile of the row is drawn striped, as a photo waiting for its upload is.
inline bool TileIsStriped(Client::MyLumivaleMyPhotosList& list, int row) {
    QListView* view = list.View();
    const QRect cell = view->visualRect(view->model()->index(row, 0));
    const QImage shot = ShownTiles(list, row);
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
            if (Near(shot.pixelColor(x, y), QColor(189, 121, 81), 30)) {
                return true;
            }
        }
    }
    return false;
}

// Answers the next modal message box with the button; its text goes into `text`.
inline void AnswerNextBox(QMessageBox::StandardButton button, QString* text) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, button, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        *text = box->text();
        box->button(button)->click();
        timer->deleteLater();
        timer->stop();
    });
    timer->start();
}

}  // namespace lumivale::test
