#include "logic/slideshow/scene_photo.h"

#include "core/log/logger.h"
#include "logic/context/record_cache_provider.h"
#include "logic/model/record_stream.h"
#include "logic/slideshow/slide_manager.h"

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

std::shared_ptr<Slide> PhotoScene::MakeFallbackSlide() const {
    auto slide = SlideManager::instance()->CreateFallbackSlide(Images.Fallback);
    slide->SetAlpha(255);
    return slide;
}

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
        if (!TakePending(stream) || !provider) {
            return;
        }
        const SceneSettings settings = ReadSceneSettings(*provider);
        const auto slide = SlideManager::instance()->GetSlide(
            stream, settings.PhotoFit, Images.OwnerBackground, Images.DescriptionBackground,
            Images.Logo, Images.Fallback);
        if (slide->IsMissing() && RetriedStreamId != stream->GetId()) {
            // Answered, yet the file is not in the storage folder: the job is asked once more.
            RetriedStreamId = stream->GetId();
            Pending.push_back(stream->GetId());
            out.Request(stream);
        } else if (slide->IsMissing()) {
            RetriedStreamId = -1;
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

void PhotoScene::OnRecordStreamGetFailed(const std::shared_ptr<RecordStream>& stream) {
    SceneOutbox out;
    {
        Guard guard(Mutex);
        if (!TakePending(stream)) {
            return;
        }
        Fail(out);
    }
    out.Flush(Provider, false);
}

}  // namespace Logic
