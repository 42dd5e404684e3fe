/*
 * Turns answers to stream requests into slides or counted failures, leaving the derived scene to
 * say how a slide is shown, dropped or kept still. A successful answer is first matched against
 * Pending, then made into a slide, and ends in ShowSlide, in one more request for the same stream,
 * or in Fail. RetriedStreamId carries the one-retry rule from one answer to the next, and
 * FailureCount the run of failures that leads to the fallback page. Scene state changes under
 * Mutex, while requests and notifications gather in a SceneOutbox that is flushed once the lock is
 * released.
 */
#include "logic/slideshow/scene_photo.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/format.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "logic/account/context/connection_text.h"
#include "logic/account/context/record_cache_provider.h"
#include "logic/account/context/user_context.h"
#include "logic/model/record.h"
#include "logic/model/record_stream.h"
#include "logic/slideshow/scene_message.h"
#include "logic/slideshow/slide.h"
#include "logic/slideshow/slide_manager.h"
#include "logic/slideshow/slideshow_context.h"

namespace Logic {

using Guard = std::lock_guard<std::recursive_mutex>;

void PhotoScene::Inherit(const std::shared_ptr<Engine::Graphics::Render::IRenderable>& old) {
    Guard guard(Mutex);
    Inherited = old;
}

void PhotoScene::SetVisible(bool visible) {
    Guard guard(Mutex);
    Visible = visible;
}

bool PhotoScene::IsVisible() const {
    Guard guard(Mutex);
    return Visible;
}

int PhotoScene::GetFailureCount() const {
    Guard guard(Mutex);
    return FailureCount;
}

std::shared_ptr<Slide> PhotoScene::MakeFallbackSlide() {
    const auto provider = Provider.lock();
    // The reason of the moment was reported before this scene was made: it still holds.
    ConnectionDown = ConnectionDown || (provider && provider->IsUnverified());
    // The order decides the note: an unreadable file wins even while the provider is unverified,
    // because a returning connection does not mend it and IsUnfetchedPage must not match that
    // page.
    const wchar_t* note = LastUnreadable                         ? PhotoUnreadableNote
                          : provider && provider->IsUnverified() ? PhotoUnverifiedNote
                                                                 : PhotoNotFetchedNote;
    auto slide = SlideManager::instance()->CreateFallbackSlide(Images.Fallback, note);
    slide->SetAlpha(255);
    return slide;
}

// The note doubles as a marker: a page without one, or with the unreadable note, is left alone
// when the connection returns.
bool PhotoScene::IsUnfetchedPage(const Slide& slide) {
    return slide.GetStreamId() == -1 && !slide.GetNote().empty() &&
           slide.GetNote() != PhotoUnreadableNote;
}

void PhotoScene::OnConnectionChanged(bool connected) {
    bool forgotten = false;
    {
        Guard guard(Mutex);
        // Only a change from down to up counts, so repeated reports of a working connection leave
        // the page and the failure count as they are.
        const bool back = connected && ConnectionDown;
        ConnectionDown = !connected;
        if (back && ForgetUnfetchedPage()) {
            forgotten = true;
            FailureCount = 0;
            Idle = false;
        }
    }
    // A sleeping loop draws the page without its note and asks for the photo.
    if (forgotten) {
        InvalidateScenesSoon();
    }
}

// The caller holds Mutex and flushes the outbox afterwards. The count is raised before OnFailure,
// so the derived scene already sees this failure in it.
void PhotoScene::Fail(SceneOutbox& out) {
    ++FailureCount;
    OnFailure();
    if (Provider.lock()) {
        out.Raise(false, Direction);
    }
}

void PhotoScene::OnRecordStreamGetSucceeded(const std::shared_ptr<RecordStream>& stream) {
    core::log::write(4, std::wstring(GetClassName()) + L"::OnRecordStreamGetSucceeded.");
    SceneOutbox out;
    {
        Guard guard(Mutex);
        const auto provider = Provider.lock();
        // The pending check comes first, so an answer is used up even when the provider is gone.
        // Answers whose ids a navigation cleared from Pending end here too.
        if (!TakePending(stream) || !provider) {
            return;
        }
        const SceneSettings settings = ReadSceneSettings(*provider);
        const auto slide = SlideManager::instance()->GetSlide(
            stream, settings.PhotoFit, Images.OwnerBackground, Images.DescriptionBackground,
            Images.Logo, Images.Fallback);
        const bool undecodable = slide->IsUndecodable();
        if (undecodable) {
            // Must run before RetriedStreamId is changed below: the comparison is true on the
            // first unreadable answer and false on the second, which only alters the log text. The
            // file is removed both times.
            DropUndecodableFile(*stream, RetriedStreamId != stream->GetId());
        }
        // For stream 7, the first bad answer sets RetriedStreamId to 7 and asks again; the second
        // finds 7 already there and takes the failure branch, which puts back -1 so that a later
        // request has its own retry.
        if ((slide->IsMissing() || undecodable) && RetriedStreamId != stream->GetId()) {
            // Answered, yet the file is not in the storage folder (or was dropped as unreadable):
            // the job is asked once more and fetches it again.
            RetriedStreamId = stream->GetId();
            // Without its id back in Pending, the answer to the second request would be ignored.
            Pending.push_back(stream->GetId());
            out.Request(stream);
        } else if (slide->IsMissing() || undecodable) {
            RetriedStreamId = -1;
            if (undecodable) {
                // Unreadable twice: the fallback picture takes the photo's place at once.
                FailureCount = std::max(FailureCount, kFailuresBeforeFallback - 1);
            }
            LastUnreadable = undecodable;
            Fail(out);
        } else {
            RetriedStreamId = -1;
            FailureCount = 0;
            ShowSlide(slide, settings);
            out.Raise(true, Direction);
        }
    }
    out.Flush(Provider, false);
}

void PhotoScene::DropUndecodableFile(const RecordStream& stream, bool fetchAgain) {
    const std::wstring link = stream.GetLocalLink();
    core::log::write(2, core::format(fetchAgain ? L"%s: the photo file cannot be decoded, it is "
                                                  L"dropped and fetched again: '%s'."
                                                : L"%s: the photo file cannot be decoded again, "
                                                  L"the photo is skipped: '%s'.",
                                     std::wstring(GetClassName()), link));
    // With an error code the removal does not throw, and a file that is already gone is no error.
    // A failed removal is only logged, and the answer is handled as usual.
    std::error_code error;
    std::filesystem::remove(core::to_path(link), error);
    if (error) {
        core::log::write(
            2, core::format(L"%s: cannot remove the file '%s' (%s).", std::wstring(GetClassName()),
                            link, core::utf8_to_wide(error.message())));
    }
}

bool PhotoScene::RenderEmptyNotice() {
    std::wstring text;
    // A missing provider, context, slideshow or playlist leaves the text empty, which counts as
    // having no notice.
    if (const auto provider = Provider.lock()) {
        const auto context = provider->GetUserContext();
        const auto* holder =
            context ? dynamic_cast<const SlideshowContext*>(context->GetSlideshow()) : nullptr;
        if (holder != nullptr && holder->GetPlaylist()) {
            text = holder->GetPlaylist()->GetEmptyNotice();
        }
    }
    if (text.empty()) {
        ResetEmptyNotice();
        return false;
    }
    // The same message object serves frame after frame while its text holds, so its labels are not
    // laid out anew each time.
    if (!EmptyNotice || EmptyNotice->GetText() != text) {
        ResetEmptyNotice();
        // Text alone, over black; the picture on screen before belongs to another selection.
        EmptyNotice = std::make_shared<SceneMessage>(Provider, text, 0);
    }
    Inherited.reset();
    EmptyNotice->Render();
    return true;
}

void PhotoScene::ResetEmptyNotice() {
    if (EmptyNotice) {
        EmptyNotice->OnDeviceReset();
        EmptyNotice.reset();
    }
}

bool PhotoScene::IsStill() const {
    Guard guard(Mutex);
    // A frame that still has something to ask for, or an answer on its way, keeps the host drawing
    // whatever is on screen.
    if (!Idle || !Pending.empty()) {
        return false;
    }
    if (HasOwnSlide()) {
        return OwnSlidesStill();
    }
    if (EmptyNotice) {
        return EmptyNotice->IsStill();
    }
    return !Inherited || Inherited->IsStill();
}

void PhotoScene::ResetInherited() {
    if (Inherited) {
        Inherited->OnDeviceReset();
    }
}

void PhotoScene::OnRecordRemoved(const std::shared_ptr<Record>& record) {
    if (!record) {
        return;
    }
    SceneOutbox out;
    {
        Guard guard(Mutex);
        // An answer still awaited for one of its files would bring the photo back.
        for (unsigned index = 0; index < record->GetStreamCount(); ++index) {
            const auto stream = record->GetStreamAt(index);
            // A missing stream gives -1, the value RetriedStreamId has when no retry is under way,
            // so the line that clears it changes nothing then.
            const int id = stream ? stream->GetId() : -1;
            Pending.erase(std::remove(Pending.begin(), Pending.end(), id), Pending.end());
            RetriedStreamId = RetriedStreamId == id ? -1 : RetriedStreamId;
        }
        // The inherited renderable need not be a slide; another kind, such as a message, fails the
        // cast and stays.
        const auto* inherited = dynamic_cast<const Slide*>(Inherited.get());
        if (inherited != nullptr && inherited->Shows(*record)) {
            Inherited.reset();
        }
        if (DropSlidesOf(*record)) {
            // The next current item starts its own run of failures instead of adding to those of
            // the removed photo.
            FailureCount = 0;
            RequestCurrentStream(out);
        }
    }
    out.Flush(Provider, false);
}

void PhotoScene::OnRecordStreamGetFailed(const std::shared_ptr<RecordStream>& stream) {
    SceneOutbox out;
    {
        Guard guard(Mutex);
        if (!TakePending(stream)) {
            return;
        }
        // Set before the next fallback page is made, so that its note speaks of fetching and not
        // of an unreadable file.
        LastUnreadable = false;
        Fail(out);
    }
    out.Flush(Provider, false);
}

}  // namespace Logic
