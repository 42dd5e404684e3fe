#pragma once
// The registry of what is drawn each frame: named renderables, drawn in the order of their names,
// and frame listeners told before and after each frame. One recursive mutex guards both and is
// held for the whole of every operation, so a scene swap from the job thread waits for the frame
// being drawn, and callbacks may call back in on the same thread. Once stopped (at destruction,
// or by Stop) every operation does nothing and reports false or empty. Every change of what is
// registered (or Invalidate) is counted and heard by the change handler, called under the lock on
// the thread that made the change: a host that stops drawing while the scene is still learns
// when to draw again. Nothing throws.
#include <cstdint>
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
    // Something drawn changed in a way its renderable's stillness does not show: the next frame
    // must be drawn.
    void Invalidate();
    // True when a frame was drawn since the last change and every renderable is still (an empty
    // or stopped manager is still).
    bool IsStill() const;
    // Called under the lock after each change; any thread. Empty: none.
    void SetChangeHandler(std::function<void()> handler);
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
    // Changes counted so far, and the count when the last frame began.
    std::uint64_t changes_ = 0;
    std::uint64_t drawnChanges_ = 0;
    std::function<void()> changeHandler_;

    // Counts a change and tells the handler; the caller holds the lock.
    void Changed();
};

}  // namespace Engine::Graphics::Render
