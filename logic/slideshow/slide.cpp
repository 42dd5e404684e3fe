/*
 * Builds and draws one slide in two forms, chosen by whether there is a stream with content: a
 * photo with captions, or a centred resource picture with a note. Both constructors go through
 * DoLoadRenderable, which fills the label and picture members; Render draws whichever of them
 * exist. OnDeviceReset drops them all and sets Unloaded, so the next Render loads them again.
 * Settings that must outlive a reload (alpha, fit, transition, held motion, the layout's steps)
 * are kept in the slide itself and applied again while loading.
 */
#include "logic/slideshow/slide.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/exceptions.h"
#include "core/format.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "engine/graphics/bitmap.h"
#include "engine/graphics/layout.h"
#include "engine/graphics/picture.h"
#include "engine/graphics/render_center.h"
#include "engine/graphics/text_label.h"
#include "logic/model/record.h"
#include "logic/model/record_stream.h"
#include "logic/slideshow/resources.h"

namespace Logic {

namespace Render = Engine::Graphics::Render;

namespace {

// In a view narrower than this the captions are built but not drawn.
constexpr int kCaptionMinWidth = 200;
// The fallback page's note: its gap from the picture and the view's sides, the height of its box
// (a line, with room for a second in a narrow view) and its type size.
constexpr int kNoteGap = 8;
constexpr int kNoteHeight = 44;
constexpr int kNotePoints = 12;
// The pan and zoom runs through the display time and both fades of the slide (85 frames each).
constexpr int kFadeSpanMs = 85 * Render::RenderCenter::FrameInterval;

struct ViewSize {
    int Width = 0;
    int Height = 0;
};

// Without a renderer the size is 0 x 0, so a slide built then has its captions switched off.
ViewSize GetViewSize() {
    const auto renderer = Render::RenderCenter::instance()->GetRenderer();
    return renderer ? ViewSize{renderer->Width(), renderer->Height()} : ViewSize{};
}

// A fetched photo file: a regular file with content.
bool IsLocalFile(const std::wstring& link) {
    // The error_code overloads report failures without throwing. On failure file_size returns the
    // largest value of its type, which passes the > 0 test, so error has to be checked last.
    std::error_code error;
    const auto path = core::to_path(link);
    return !link.empty() && std::filesystem::is_regular_file(path, error) &&
           std::filesystem::file_size(path, error) > 0 && !error;
}

std::wstring Text(const std::exception& e) {
    return core::utf8_to_wide(e.what());
}

// Runs one loading step and turns a std::exception into a log line, so the steps after it still
// run. The failure text needs exactly one %s, which takes the exception's message.
template <class Make>
void Guarded(const wchar_t* failure, Make make) {
    try {
        make();
    } catch (const std::exception& e) {
        core::log::write(1, core::format(failure, Text(e)));
    }
}

}  // namespace

Slide::Slide(std::shared_ptr<RecordStream> stream, bool photoFit, unsigned ownerBackgroundId,
             unsigned descriptionBackgroundId, unsigned logoId, unsigned resourceId)
    : Stream(std::move(stream)),
      DescriptionBackgroundId(descriptionBackgroundId),
      OwnerBackgroundId(ownerBackgroundId),
      LogoId(logoId),
      ResourceId(resourceId),
      PhotoFit(photoFit) {
    // Decided once from the view at construction; a reload after a device reset does not measure
    // it again.
    ShowCaptions = GetViewSize().Width >= kCaptionMinWidth;
    if (!Stream) {
        core::log::write(2, L"Slide creating: RecordStream is (empty).");
        return;
    }
    DoLoadRenderable();
}

// Stream stays null here, which is what sends DoLoadRenderable to DoLoadLogo. Note is initialised
// before the load because DoLoadLogo reads it.
Slide::Slide(unsigned resourceId, std::wstring note)
    : Note(std::move(note)), ResourceId(resourceId) {
    DoLoadRenderable();
}

Slide::~Slide() = default;

std::wstring Slide::GetName() const {
    return L"Slide";
}

// Gives -1 when the slide has no stream.
int Slide::GetStreamId() const {
    return Stream ? Stream->GetId() : -1;
}

// Compares by identity first, then by guid and owner together. A record with an empty guid matches
// only as the same object, otherwise two records without guids would count as one photo.
bool Slide::Shows(const Record& record) const {
    const auto parent = Stream ? Stream->GetParent() : nullptr;
    // The same photo may be held as another record object (read again from a listing).
    return parent && (parent.get() == &record ||
                      (!record.GetGuid().empty() && parent->GetGuid() == record.GetGuid() &&
                       parent->GetOwner() == record.GetOwner()));
}

void Slide::Render() {
    // The flag is cleared before loading, so a load that fails is not tried again on each frame.
    if (Unloaded) {
        Unloaded = false;
        DoLoadRenderable();
    }
    if (Picture) {
        Picture->Render();
    }
    for (const auto* label : {&ResourceLabel, &NoteLabel}) {
        if (*label) {
            (*label)->Render();
        }
    }
    // Captions come after the picture so that they lie on top of it.
    if (ShowCaptions) {
        for (const auto* label : {&DescriptionLabel, &OwnerLabel, &LogoLabel}) {
            if (*label) {
                (*label)->Render();
            }
        }
    }
}

// The text goes as well as the label: DoLoadLogo builds the label from Note, so a text left behind
// would bring the note back after a device reset.
void Slide::DropNote() {
    Note.clear();
    NoteLabel.reset();
}

void Slide::OnDeviceReset() {
    // The layout must be taken before the picture is released; LoadPicture copies its steps into
    // the new picture. If there is no picture, the layout saved earlier stays.
    if (Picture) {
        SavedLayout = Picture->GetLayout();
    }
    Picture.reset();
    ResourceLabel.reset();
    NoteLabel.reset();
    OwnerLabel.reset();
    DescriptionLabel.reset();
    LogoLabel.reset();
    Unloaded = true;
}

void Slide::SetVisible(bool visible) {
    if (Picture) {
        Picture->SetVisible(visible);
    }
}

// Follows the photo alone, so a slide without a picture reports false even when its labels are
// drawn.
bool Slide::IsVisible() const {
    return Picture && Picture->IsVisible();
}

void Slide::SetAlpha(int alpha) {
    // Remembered because labels and pictures may be made later; DoLoadRenderable passes it to the
    // new ones of a photo slide.
    Alpha = alpha;
    if (Picture) {
        Picture->SetAlpha(alpha);
    }
    for (const auto* label :
         {&ResourceLabel, &NoteLabel, &OwnerLabel, &DescriptionLabel, &LogoLabel}) {
        if (*label) {
            (*label)->SetAlpha(alpha);
        }
    }
}

// This is the photo's own alpha, 0 without one; GetSlideAlpha returns the value that was set.
int Slide::GetAlpha() const {
    return Picture ? Picture->GetAlpha() : 0;
}

bool Slide::IsStill() const {
    // The next Render will rebuild everything, so the screen is about to change.
    if (Unloaded) {
        return false;
    }
    // An empty or hidden picture cannot change the screen and is passed over. One that is still
    // loading will appear on a later frame, so it counts as not still.
    if (Picture && !Picture->IsEmpty() && Picture->IsVisible()) {
        const auto layout = Picture->GetLayout();
        if (!Picture->IsLoaded() || (layout && !layout->IsStill())) {
            return false;
        }
    }
    const auto still = [](const std::shared_ptr<Render::TextLabel>& label) {
        return !label || label->IsStill();
    };
    // Captions that are not drawn must not keep the slide from counting as still.
    return still(ResourceLabel) && still(NoteLabel) &&
           (!ShowCaptions || (still(OwnerLabel) && still(DescriptionLabel) && still(LogoLabel)));
}

void Slide::HoldMotion(bool held) {
    // Stored even when there is no picture yet; LoadPicture applies it to the one it creates.
    MotionHeld = held;
    if (const auto layout = Picture ? Picture->GetLayout() : nullptr) {
        layout->Hold(held, Render::RenderCenter::instance()->TickCount());
    }
}

bool Slide::IsEmpty() const {
    return !Picture || Picture->IsEmpty();
}

bool Slide::IsUndecodable() const {
    return !Missing && Picture && Picture->IsUnreadable();
}

// True also when there is no picture or an empty one, so a caller waiting on a failed photo is not
// held up.
bool Slide::IsReady() const {
    return !Picture || Picture->IsEmpty() || Picture->IsLoaded();
}

// May be called before a picture exists: the values are kept and LoadPicture starts the motion
// with them.
void Slide::SetTransition(int effect, int durationMs) {
    TransitionEffect = effect;
    TransitionDuration = durationMs;
    if (Picture) {
        StartMotion();
    }
}

// Picture must not be null; both callers check it. A duration of 4000 ms gives a span of 4000 plus
// 170 frame intervals, 85 for each fade, while a duration of 0 or less gives a span of 0. Only
// effect 2 switches the motion on.
void Slide::StartMotion() {
    if (const auto layout = Picture->GetLayout()) {
        const int span = TransitionDuration > 0 ? TransitionDuration + 2 * kFadeSpanMs : 0;
        layout->KenBurns(TransitionEffect == 2, span);
    }
}

void Slide::SetPhotoFit(bool fill) {
    PhotoFit = fill;
    if (const auto layout = Picture ? Picture->GetLayout() : nullptr) {
        layout->Fill = fill;
        // A square image counts as not portrait: 600 x 600 gives 0, 600 x 800 gives 1. The fields
        // are set before Update is called.
        layout->IsPortrait = layout->ImageHeight > layout->ImageWidth ? 1 : 0;
        layout->Update();
    }
}

void Slide::CopyKenBurnsState(Render::Picture& picture, const Render::PictureLayout& layout) {
    // Steps planned for another view size would carry the picture off its view: after a resize
    // the motion planned for the new size stands.
    const auto target = picture.GetLayout();
    if (target && target->TargetWidth == layout.TargetWidth &&
        target->TargetHeight == layout.TargetHeight) {
        // Only the steps are taken over, not the position the old picture had reached.
        target->StepX = layout.StepX;
        target->StepY = layout.StepY;
        target->StepWidth = layout.StepWidth;
        target->StepHeight = layout.StepHeight;
    }
}

void Slide::DoLoadRenderable() {
    if (!Stream || Stream->IsEmpty()) {
        DoLoadLogo();
        return;
    }
    core::log::write(4, L"Slide -- DoLoadRenderable [BEGIN]");
    // A picture that already exists is kept. If loading fails, the captions are still built, and
    // SetAlpha comes last so that it reaches every part made here.
    if (!Picture) {
        Guarded(L"DoLoadRenderable, Cannot create a Renderable: (%s)", [this] { LoadPicture(); });
    }
    LoadCaptions();
    SetAlpha(Alpha);
    core::log::write(4, L"Slide -- DoLoadRenderable [END]");
}

// Throws when the file is not there; the Guarded call in DoLoadRenderable logs that and Picture
// stays null.
void Slide::LoadPicture() {
    // Only the local file is used: fetching belongs to the job that answered the scene.
    const std::wstring link = Stream->GetLocalLink();
    core::log::write(4, core::format(L"DoLoadRenderable: LocalLink acquired: (%s).", link));
    // Set on every attempt, so a file that has arrived since the last load clears the flag.
    Missing = !IsLocalFile(link);
    if (Missing) {
        throw core::invalid_operation_exception(
            "DoLoadRenderable, the file is not in the storage folder: " + core::wide_to_utf8(link));
    }
    int rotation = 0;
    const auto record = Stream->GetParent();
    if (record && !record->IsEmpty()) {
        // Most photos were never turned and carry no rotation: only one that cannot be read
        // is worth a warning.
        const std::wstring& text = record->GetAttribute(L"rotation");
        if (!text.empty()) {
            try {
                // std::stoi throws on text without a leading number or out of range, and rotation
                // then stays 0. It stops at the first character that is not a digit, so "90x"
                // gives 90.
                rotation = std::stoi(text);
            } catch (const std::exception&) {
                core::log::write(2, L"DoLoadRenderable, Cannot to get the 'rotation' attribute.");
            }
        }
    } else {
        core::log::write(2, L"DoLoadRenderable, cannot to get a Record for the RecordStream.");
    }
    Picture = Render::RenderCenter::instance()->CreatePicture(link, rotation, PhotoFit);
    if (!Picture) {
        return;
    }
    // The order matters: StartMotion plans steps for the new picture, the saved steps then replace
    // that plan, and the hold is applied last to the final motion.
    StartMotion();
    if (SavedLayout) {
        CopyKenBurnsState(*Picture, *SavedLayout);
    }
    HoldMotion(MotionHeld);
}

// Builds only the labels that are not there yet. Each has its own Guarded call, so one that fails
// does not stop the others.
void Slide::LoadCaptions() {
    auto& center = *Render::RenderCenter::instance();
    const ViewSize view = GetViewSize();
    // A caption's image gives its place; a caption without its image is left out.
    auto caption = [&](unsigned id, const std::wstring& text, double lift, int points,
                       bool bold) -> std::shared_ptr<Render::TextLabel> {
        const auto background = LoadBitmapResource(id, L"PNG");
        if (!background) {
            return nullptr;
        }
        const int x = Render::CenterOffset(view.Width, background->Width());
        // Places the image one tenth of its height above the bottom edge, raised further by lift.
        // In a view 1080 high, an image 40 high gets y = 1080 - 44 = 1036, which leaves 4 pixels
        // below it; with the owner strip's lift of 4 it is 1032.
        const int y = static_cast<int>(view.Height - 1.1 * background->Height() - lift);
        return center.CreateTextLabel(background, text, x, y, points, bold);
    };
    if (!OwnerLabel) {
        Guarded(L"DoLoadRenderable, Cannot create a OwnerLabel: (%s)", [&] {
            OwnerLabel = caption(OwnerBackgroundId, Stream->GetOwner(), 4.0, 8, false);
        });
    }
    if (!DescriptionLabel) {
        Guarded(L"DoLoadRenderable, Cannot create a description for the slide: (%s)", [&] {
            const auto record = Stream->GetParent();
            const std::wstring text = record ? record->GetDescription() : std::wstring();
            DescriptionLabel = caption(DescriptionBackgroundId, text, 0.0, 10, true);
        });
    }
    // A logo id of 0 means the slide has no logo.
    if (!LogoLabel && LogoId != 0) {
        Guarded(L"DoLoadRenderable, Cannot create a logo for the slide: (%s)", [&] {
            if (const auto logo = LoadBitmapResource(LogoId, L"PNG")) {
                LogoLabel = center.CreateTextLabel(logo, L"", 32, 24, 0, false);
            }
        });
    }
}

void Slide::DoLoadLogo() {
    Guarded(L"DoLoadLogo, Cannot create a logo: (%s)", [this] {
        const auto picture = LoadBitmapResource(ResourceId, L"PNG");
        // Without the picture there is no note either, since the note's place is measured from the
        // picture.
        if (!picture) {
            return;
        }
        const ViewSize view = GetViewSize();
        const int top = Render::CenterOffset(view.Height, picture->Height());
        ResourceLabel = Render::RenderCenter::instance()->CreateImageLabel(
            picture, Render::CenterOffset(view.Width, picture->Width()), top);
        if (!Note.empty()) {
            // One line under the picture, across the view.
            const int below = top + picture->Height() + kNoteGap;
            // The box is given by its left, top, right and bottom edges. In an 800 x 600 view with
            // a picture 100 high whose top is at 250, it runs from (8, 358) to (792, 402). The max
            // keeps the right edge from falling left of the left one in a very narrow view, and
            // the min stops the box at the view's bottom.
            NoteLabel = Render::RenderCenter::instance()->CreateTextBox(
                Note,
                {kNoteGap, below, std::max(kNoteGap, view.Width - kNoteGap),
                 std::min(view.Height, below + kNoteHeight)},
                kNotePoints, false);
        }
    });
}

}  // namespace Logic
