#pragma once
// The registry of what is drawn each frame: named renderables, drawn in the order of their names,
// and frame listeners told before and after each frame. One recursive mutex guards both and is
// held for the whole of every operation, so a scene swap from the job thread waits for the frame
// being drawn, and callbacks may call back in on the same thread. Once stopped (at destruction,
// or by Stop) every operation does nothing and reports false or empty. Nothing throws.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/singleton.h"
#include "engine/graphics/renderable.h"

namespace Engine::Graphics::Render {

class SceneManager : public core::singleton<SceneManager> {
public:
    // Called with the renderable being replaced (empty when there is none), under the lock.
    using HandOver = std::function<void(const std::shared_ptr<IRenderable>& previous)>;

    SceneManager();
    ~SceneManager() override;
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    // False when stopped or empty; an already registered name keeps its entry (still true).
    bool AddRenderable(const std::shared_ptr<IRenderable>& renderable);
    bool RemoveRenderable(const std::wstring& name);
    std::shared_ptr<IRenderable> GetRenderable(const std::wstring& name) const;
    // One locked step in place of get, hand over, remove and add: hands the entry registered
    // under name to handOver, then registers next under that name (or leaves it empty when next
    // is empty). Returns the replaced renderable, which the caller releases outside the lock.
    std::shared_ptr<IRenderable> ReplaceRenderable(const std::wstring& name,
                                                   const std::shared_ptr<IRenderable>& next,
                                                   const HandOver& handOver = {});
    bool AddFrameListener(IFrameListener* listener);
    bool RemoveFrameListener(IFrameListener* listener);
    void RenderAll();
    void ResetAll();
    // Refuses every later operation and releases the renderables.
    void Stop();
    bool IsStopped() const;

private:
    std::map<std::wstring, std::shared_ptr<IRenderable>> Renderables;
    std::vector<IFrameListener*> Listeners;
    mutable std::recursive_mutex Mutex;
    bool Stopped = false;
};

}  // namespace Engine::Graphics::Render
