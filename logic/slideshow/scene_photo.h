#pragma once
// The common half of the two photo scenes: the pictures their slides use, the failure count, the
// inherited renderable drawn until the first own slide, and the handling of answers. An answer
// for a stream that is no longer pending is ignored; a success whose file is not there locally
// asks the job once more, and a second such answer counts as a failure. A file that cannot be
// decoded is logged and removed and fetched once more; unreadable again, the fallback picture
// takes its place at once. While the playlist is empty under a filter of one owner, the scene
// says so in a message instead of leaving the view black. When the connection comes back after it
// was reported down, a fallback page that stands for a photo not fetched loses its note and the
// photo is asked for again (the page stays in view until it comes). Locking as in Scene.
#include <memory>

#include "logic/slideshow/scene.h"

namespace Logic {

class SceneMessage;
class Slide;

// Resource ids of the pictures of a photo scene's slides; 0 as Logo means no logo.
struct SlideImages {
    unsigned OwnerBackground = 164;
    unsigned DescriptionBackground = 174;
    unsigned Logo = 0;
    unsigned Fallback = 193;
};

// The photo scenes' common half: slides' pictures, failures, answers.
// The fallback page's notes: a photo whose file could not be read, or could not be fetched (the
// service's identity reason has its own, connection_text.h).
inline constexpr wchar_t PhotoUnreadableNote[] = L"This photo's file could not be read.";
inline constexpr wchar_t PhotoNotFetchedNote[] = L"This photo could not be fetched from Lumivale.";

class PhotoScene : public Scene {
public:
    void Inherit(const std::shared_ptr<Engine::Graphics::Render::IRenderable>& old) override;
    void SetVisible(bool visible) override;
    bool IsVisible() const override;
    void OnRecordStreamGetSucceeded(const std::shared_ptr<RecordStream>& stream) override;
    void OnRecordStreamGetFailed(const std::shared_ptr<RecordStream>& stream) override;
    // Still while the last frame found nothing to ask for and what it shows is still: its own
    // slides as the scene says (OwnSlidesStill), or without one the picture it shows meanwhile
    // (the message of an empty selection, the inherited one). A photo that comes to the playlist
    // and every command that may change the picture tell the scene manager
    // (InvalidateScenesSoon).
    bool IsStill() const override;
    void OnRecordRemoved(const std::shared_ptr<Record>& record) override;
    void OnConnectionChanged(bool connected) override;

    int GetFailureCount() const;

protected:
    PhotoScene(std::weak_ptr<IRecordCacheProvider> provider, int type, const SlideImages& images)
        : Scene(std::move(provider), type), Images(images) {}

    // Under Mutex: the answered slide goes on screen.
    virtual void ShowSlide(const std::shared_ptr<Slide>& slide, const SceneSettings& settings) = 0;
    // Under Mutex: one more failed answer (FailureCount is already counted).
    virtual void OnFailure() = 0;
    // Under Mutex: the slides of a removed record go; true when the one on screen went, so that
    // the playlist's current item is asked for again.
    virtual bool DropSlidesOf(const Record& record) = 0;
    virtual const wchar_t* GetClassName() const = 0;
    // Under Mutex: a slide of its own is on screen (or on its way in).
    virtual bool HasOwnSlide() const = 0;
    // Under Mutex, with a slide of its own: the next frames would draw the same picture.
    virtual bool OwnSlidesStill() const = 0;
    // Under Mutex, the connection back: a fallback page standing for a photo not fetched
    // (IsUnfetchedPage) leaves the scene's slides, without its note, so that the next frame asks
    // for that photo again; true when one went.
    virtual bool ForgetUnfetchedPage() = 0;

    // Under Mutex: the fallback page, its note saying why the photo is not shown.
    std::shared_ptr<Slide> MakeFallbackSlide();
    // A fallback page that says its photo was not fetched (not that its file could not be read).
    static bool IsUnfetchedPage(const Slide& slide);
    void Fail(SceneOutbox& out);
    // Logs the stream's file as undecodable and removes it, so that a new request fetches it.
    void DropUndecodableFile(const RecordStream& stream, bool fetchAgain);
    // Under Mutex, for a frame without an own slide: while the playlist has nothing to play under
    // a filter of one owner, draws the message that says why (in place of the inherited picture)
    // and answers true; otherwise lets the message go and answers false.
    bool RenderEmptyNotice();
    // Under Mutex: the message's labels go before the device is reset.
    void ResetEmptyNotice();
    // Under Mutex: the inherited picture (the status message, the slide left by Next) is laid
    // out again for the new view; it stays on screen until the first own slide.
    void ResetInherited();

    // Failed answers in a row after which the fallback picture is shown.
    static constexpr int kFailuresBeforeFallback = 3;

    int FailureCount = 0;
    // The last failed answer was a file that could not be read (not one that was not fetched).
    bool LastUnreadable = false;
    // The connection was last reported down (or its identity reason was seen), and not up since.
    bool ConnectionDown = false;
    SlideImages Images;
    std::shared_ptr<Engine::Graphics::Render::IRenderable> Inherited;
    std::shared_ptr<SceneMessage> EmptyNotice;
    bool Visible = true;
    // The last frame had no own slide and nothing to ask for (nothing pending, an empty current
    // item); cleared by every command that may find something.
    bool Idle = false;
};

}  // namespace Logic
