#pragma once
// One page of the slideshow: the photo of a record stream (fitted or filling the view, possibly
// panning and zooming) with the owner's id on a strip, the description on a bar and an optional
// logo; or, for the fallback page, one centred picture of the program with a line under it saying
// why no photo shows. Its pictures and labels are
// made through the render centre at construction and again on the first frame after a device
// reset. The photo comes only from the stream's local file (nothing is downloaded here); a file
// that is not there leaves the slide without picture (IsMissing) until the scene asks again.
// Built, drawn and configured on the rendering thread under the owning scene's lock; it may be
// released on any thread. Failures are logged per part and leave that part missing.
#include <memory>
#include <string>

#include "engine/graphics/renderable.h"

namespace Engine::Graphics::Render {
class Picture;
class PictureLayout;
class TextLabel;
}  // namespace Engine::Graphics::Render

namespace Logic {

class Record;
class RecordStream;

class Slide : public Engine::Graphics::Render::IRenderable {
public:
    Slide(std::shared_ptr<RecordStream> stream, bool photoFit, unsigned ownerBackgroundId,
          unsigned descriptionBackgroundId, unsigned logoId, unsigned resourceId);
    // The fallback page: the picture, and the note under it (none when empty).
    explicit Slide(unsigned resourceId, std::wstring note = {});
    ~Slide() override;
    Slide(const Slide&) = delete;
    Slide& operator=(const Slide&) = delete;

    std::wstring GetName() const override;
    void Render() override;
    void OnDeviceReset() override;
    void SetVisible(bool visible) override;
    bool IsVisible() const override;
    void SetAlpha(int alpha) override;
    int GetAlpha() const override;
    // Nothing of it changes on the next frames: its picture and shown captions are on screen (or
    // cannot be), and its pan and zoom is off or held.
    bool IsStill() const override;
    bool IsEmpty() const;
    void SetTransition(int effect, int durationMs);
    void SetPhotoFit(bool fill);
    // Holds the pan and zoom where it is, or lets it go on from there; kept across a reload.
    void HoldMotion(bool held);
    // Gives the picture the per-frame steps of a layout planned for the same view size; a layout
    // of another size leaves the picture's own plan.
    static void CopyKenBurnsState(Engine::Graphics::Render::Picture& picture,
                                  const Engine::Graphics::Render::PictureLayout& layout);

    // The stream's file was not found locally when the slide was loaded.
    bool IsMissing() const { return Missing; }
    // The stream's file is there but its picture cannot be read or decoded.
    bool IsUndecodable() const;
    // Nothing left to wait for: the picture is decoded and uploaded, or there is none to wait for.
    bool IsReady() const;
    // The alpha given to the slide (its pictures may not exist yet).
    int GetSlideAlpha() const { return Alpha; }
    bool ShowsCaptions() const { return ShowCaptions; }
    int GetStreamId() const;
    // Whether the slide shows a file of the record (the fallback picture shows none).
    bool Shows(const Record& record) const;
    const std::shared_ptr<Engine::Graphics::Render::Picture>& GetPicture() const { return Picture; }
    const std::shared_ptr<Engine::Graphics::Render::TextLabel>& GetResourceLabel() const {
        return ResourceLabel;
    }
    bool HasCaptions() const { return OwnerLabel || DescriptionLabel; }
    // The fallback page's note goes from the screen (its reason no longer holds).
    void DropNote();
    // The fallback page's note and its label (empty on a photo's slide).
    const std::wstring& GetNote() const { return Note; }
    const std::shared_ptr<Engine::Graphics::Render::TextLabel>& GetNoteLabel() const {
        return NoteLabel;
    }

private:
    void DoLoadRenderable();
    void DoLoadLogo();
    void LoadPicture();
    void LoadCaptions();
    void StartMotion();

    std::shared_ptr<RecordStream> Stream;
    std::shared_ptr<Engine::Graphics::Render::TextLabel> ResourceLabel;
    std::wstring Note;
    std::shared_ptr<Engine::Graphics::Render::TextLabel> NoteLabel;
    std::shared_ptr<Engine::Graphics::Render::Picture> Picture;
    std::shared_ptr<Engine::Graphics::Render::TextLabel> OwnerLabel;
    std::shared_ptr<Engine::Graphics::Render::TextLabel> DescriptionLabel;
    std::shared_ptr<Engine::Graphics::Render::TextLabel> LogoLabel;
    std::shared_ptr<Engine::Graphics::Render::PictureLayout> SavedLayout;
    unsigned DescriptionBackgroundId = 0;
    unsigned OwnerBackgroundId = 0;
    unsigned LogoId = 0;
    unsigned ResourceId = 0;
    int Alpha = 255;
    bool ShowCaptions = false;
    int TransitionEffect = 0;
    int TransitionDuration = 0;
    bool PhotoFit = false;
    bool Missing = false;
    bool MotionHeld = false;
    bool Unloaded = false;  // dropped by a device reset: the next frame loads again
};

}  // namespace Logic
