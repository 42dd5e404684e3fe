#include "engine/graphics/picture.h"

#include <QImageReader>
#include <QTransform>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <utility>

#include "core/format.h"
#include "core/log/logger.h"
#include "engine/graphics/imaging/image_source.h"
#include "engine/graphics/qt/plane_image.h"
#include "engine/graphics/qt/texture_image.h"

namespace Engine::Graphics::Render {

namespace {

// The decoding of one picture, shared by the picture and its loader task.
struct PictureLoad {
    enum class Status { Pending, Ready, Failed };

    // Keeps the decoded image, then tells the host of the change (unless the load was cancelled);
    // a waiter for the decode returns only once the host was told, so a still scene it sees
    // afterwards stays still.
    void Finish(QImage image, TextureFormat format, const std::function<void()>& announce = {}) {
        {
            std::lock_guard<std::mutex> guard(Lock);
            Image = std::move(image);
            Format = format;
            State = Image.isNull() ? Status::Failed : Status::Ready;
        }
        if (announce && !Cancelled.load(std::memory_order_acquire)) {
            announce();
        }
        {
            std::lock_guard<std::mutex> guard(Lock);
            Announced = true;
        }
        Done.notify_all();
    }

    std::mutex Lock;
    std::condition_variable Done;
    Status State = Status::Pending;
    bool Announced = false;  // the host was told of the finished decode
    QImage Image;
    TextureFormat Format = TextureFormat::Rgba;
    std::atomic<bool> Cancelled{false};
};

QSize Clamped(QSize size, int limit) {
    return {std::min(size.width(), limit), std::min(size.height(), limit)};
}

// Gives the decoder's rows to the planes.
class PlaneSink final : public Imaging::LineSink {
public:
    explicit PlaneSink(PlaneWriter& writer) : writer_(writer) {}
    void Line(const std::uint8_t* rgb) override { writer_.Row(rgb); }

private:
    PlaneWriter& writer_;
};

// An upright JPEG shrunk to the drawn size streams from its file into its planes, never held
// whole. Null when the file cannot stream so; the reader below then decides.
QImage StreamPlanes(const std::wstring& path, QSize size) {
    try {
        Imaging::ImageSource source(path, std::numeric_limits<std::uint64_t>::max());
        const Imaging::ImageSize shown{static_cast<std::uint32_t>(size.width()),
                                       static_cast<std::uint32_t>(size.height())};
        if (!source.CanStream(shown)) {
            return {};
        }
        PlaneWriter writer(size);
        PlaneSink sink(writer);
        source.Stream(shown, sink);
        return writer.Finish();
    } catch (const std::exception&) {
        return {};
    }
}

// Streams an upright JPEG when asked (stream); decodes anything else, and a JPEG that will not
// stream, straight to the drawn size where the format allows it (JPEG decodes at 1/2 to 1/8),
// scales the rest smoothly, turns the image and makes its planes (RGBA for a picture too narrow
// to have them). A null image when the file cannot be decoded.
std::pair<QImage, TextureFormat> DecodePicture(const std::wstring& path, bool stream, int turns,
                                               QSize drawn) {
    if (stream) {
        QImage streamed = StreamPlanes(path, drawn);
        if (!streamed.isNull()) {
            return {std::move(streamed), TextureFormat::Planes};
        }
    }
    QImageReader reader(QString::fromStdWString(path));
    reader.setAutoTransform(false);
    const QSize scaled = turns % 2 != 0 ? drawn.transposed() : drawn;
    if (reader.size() != scaled) {
        reader.setScaledSize(scaled);
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {QImage(), TextureFormat::Rgba};
    }
    if (image.size() != scaled) {
        image = image.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (turns != 0) {
        image = image.transformed(QTransform().rotate(90.0 * turns));
    }
    QImage planes = ToPlanes(image);
    if (!planes.isNull()) {
        return {std::move(planes), TextureFormat::Planes};
    }
    // Converted in place where Qt can (from the reader's 32-bit format it can).
    image.convertTo(QImage::Format_RGBX8888);
    return {std::move(image), TextureFormat::Rgba};
}

}  // namespace

struct Picture::State {
    std::shared_ptr<RenderDevice> Device;
    std::wstring Name;
    bool Visible = false;
    bool Empty = true;
    bool Unreadable = false;
    std::shared_ptr<PictureLayout> Layout;
    int Alpha = 255;
    int Turns = 0;
    QSize Target;  // the decoded size: the drawn size, at most the picture's own, within the limit
    bool Jpeg = false;  // the file's header names a JPEG, which may stream into its planes
    std::shared_ptr<PictureLoad> Load;
    TextureImage Texture;

    // Decodes the file on a loader thread (again after the texture was lost with its context).
    void StartLoad() {
        if (Load) {
            Load->Cancelled.store(true, std::memory_order_release);
        }
        Load = std::make_shared<PictureLoad>();
        Device->Loader().Post([load = Load, file = Name, stream = Jpeg && Turns == 0, turns = Turns,
                               target = Target, decoded = Device->DecodedHandler()] {
            if (load->Cancelled.load(std::memory_order_acquire)) {
                load->Finish(QImage(), TextureFormat::Rgba);
                return;
            }
            auto [image, format] = DecodePicture(file, stream, turns, target);
            // A host that draws only on changes (a still or paused scene) draws it now.
            load->Finish(std::move(image), format, decoded);
        });
    }

    // Takes the decoded image once it is there; false while there is nothing to upload.
    bool Collect() {
        if (!Texture.NeedsImage(*Device)) {
            return true;
        }
        std::unique_lock<std::mutex> guard(Load->Lock);
        switch (Load->State) {
            case PictureLoad::Status::Pending:
                return false;
            case PictureLoad::Status::Failed:
                core::log::write(2, core::format(L"Picture: cannot decode (%s).", Name));
                Empty = true;
                Visible = false;
                return false;
            case PictureLoad::Status::Ready:
                if (Load->Image.isNull()) {
                    // The image went once its texture was made, and the texture went with its
                    // context: decode the file again.
                    guard.unlock();
                    StartLoad();
                    return false;
                }
                Texture.SetImage(std::move(Load->Image), Load->Format);
                Load->Image = QImage();
                return true;
        }
        return false;
    }
};

Picture::Picture(std::shared_ptr<RenderDevice> device, std::wstring path, int rotation, bool fill)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.Device = std::move(device);
    s.Name = std::move(path);
    if (!s.Device || s.Name.empty()) {
        return;
    }
    core::log::write(4, core::format(L"Picture::GetBitmapFromFile [Rotation: '%d']", rotation));
    const int turns = RotationQuarterTurns(rotation);
    QImageReader header(QString::fromStdWString(s.Name));
    QSize size = header.size();
    s.Jpeg = header.format() == "jpeg";
    if (!size.isValid() || size.isEmpty()) {
        core::log::write(2, core::format(L"Picture: cannot read the picture (%s).", s.Name));
        s.Unreadable = true;
        return;
    }
    if (turns % 2 != 0) {
        size.transpose();
    }
    const auto [viewWidth, viewHeight] = s.Device->ViewSize();
    s.Layout = std::make_shared<PictureLayout>(
        static_cast<float>(size.width()), static_cast<float>(size.height()),
        static_cast<float>(viewWidth), static_cast<float>(viewHeight), fill);
    const QSize drawn(static_cast<int>(s.Layout->Width), static_cast<int>(s.Layout->Height));
    if (drawn.width() <= 0 || drawn.height() <= 0) {
        return;
    }
    const int limit = s.Device->MaxTextureSize() > 0
                          ? std::min(s.Device->MaxTextureSize(), TextureImage::MaxSide)
                          : TextureImage::MaxSide;
    s.Turns = turns;
    // A picture drawn larger than it is stays at its own size: the texture's filtering enlarges it.
    s.Target = Clamped(drawn.boundedTo(size), limit);
    s.StartLoad();
    s.Empty = false;
    s.Visible = true;
}

Picture::~Picture() {
    if (state_->Load) {
        state_->Load->Cancelled.store(true, std::memory_order_release);
    }
    if (state_->Device) {
        state_->Texture.Release(*state_->Device);
    }
}

std::wstring Picture::GetName() const {
    return state_->Name;
}

void Picture::Render() {
    State& s = *state_;
    if (s.Empty || !s.Visible || !s.Device->IsReady() || !s.Collect()) {
        return;
    }
    if (!s.Texture.Prepare(*s.Device, true) || s.Alpha <= 0) {
        return;
    }
    s.Layout->Advance(s.Device->Clock().TickCount());
    s.Device->Draw(s.Texture.Texture(), s.Layout->Current(), s.Alpha, Blend::Add);
}

void Picture::OnDeviceReset() {}

void Picture::SetVisible(bool visible) {
    state_->Visible = visible;
}

bool Picture::IsVisible() const {
    return state_->Visible;
}

void Picture::SetAlpha(int alpha) {
    state_->Alpha = alpha;
}

int Picture::GetAlpha() const {
    return state_->Alpha;
}

bool Picture::IsEmpty() const {
    if (state_->Empty) {
        return true;
    }
    std::lock_guard<std::mutex> guard(state_->Load->Lock);
    return state_->Load->State == PictureLoad::Status::Failed;
}

bool Picture::IsUnreadable() const {
    if (state_->Unreadable) {
        return true;
    }
    if (!state_->Load) {
        return false;
    }
    std::lock_guard<std::mutex> guard(state_->Load->Lock);
    return state_->Load->State == PictureLoad::Status::Failed;
}

bool Picture::IsLoaded() const {
    return !state_->Empty && state_->Texture.IsUploaded(*state_->Device);
}

bool Picture::WaitDecoded(int timeoutMs) const {
    if (!state_->Load) {
        return true;
    }
    std::unique_lock<std::mutex> guard(state_->Load->Lock);
    return state_->Load->Done.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                       [this] { return state_->Load->Announced; });
}

std::shared_ptr<PictureLayout> Picture::GetLayout() const {
    return state_->Layout;
}

}  // namespace Engine::Graphics::Render
