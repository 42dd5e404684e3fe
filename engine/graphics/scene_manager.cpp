/*
 * Holds the named renderables and the frame listeners, and runs a frame over them under one
 * recursive mutex. Edits to the renderables go through Changed, which raises a counter and wakes
 * the host; RenderAll copies that counter, and IsStill compares the two to tell whether the scene
 * has moved on since the last frame. Stop empties the registry for good.
 */
#include "engine/graphics/scene_manager.h"

#include <algorithm>

namespace Engine::Graphics::Render {

SceneManager::SceneManager() = default;

SceneManager::~SceneManager() {
    Stop();
}

bool SceneManager::AddRenderable(const std::shared_ptr<IRenderable>& renderable) {
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    if (Stopped || !renderable) {
        return false;
    }
    // emplace leaves an existing entry alone, so a second renderable of the same name is dropped
    // without counting a change, though the result is still true.
    if (Renderables.emplace(renderable->GetName(), renderable).second) {
        Changed();
    }
    return true;
}

bool SceneManager::RemoveRenderable(const std::wstring& name) {
    // Declared before the guard so that it is destroyed after the unlock: the renderable's
    // destructor then runs without holding up other threads.
    std::shared_ptr<IRenderable> removed;
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    if (Stopped) {
        return false;
    }
    const auto found = Renderables.find(name);
    if (found == Renderables.end()) {
        return false;
    }
    removed = std::move(found->second);
    Renderables.erase(found);
    Changed();
    return true;
}

std::shared_ptr<IRenderable> SceneManager::GetRenderable(const std::wstring& name) const {
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    if (Stopped) {
        return {};
    }
    const auto found = Renderables.find(name);
    return found == Renderables.end() ? nullptr : found->second;
}

std::shared_ptr<IRenderable> SceneManager::ReplaceRenderable(
    const std::wstring& name, const std::shared_ptr<IRenderable>& next, const HandOver& handOver) {
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    if (Stopped) {
        return {};
    }
    std::shared_ptr<IRenderable> previous;
    const auto found = Renderables.find(name);
    if (found != Renderables.end()) {
        previous = found->second;
    }
    if (handOver) {
        // Runs while the old entry is still registered. The iterator found is used again below, so
        // handOver must leave the entry for this name in place.
        handOver(previous);
    }
    if (next) {
        // The key is the name passed in, which need not equal next->GetName().
        Renderables[name] = next;
    } else if (found != Renderables.end()) {
        Renderables.erase(found);
    }
    if (next != previous) {
        Changed();
    }
    return previous;
}

// With both counters at 5, a change makes changes_ 6, and IsStill stays false until RenderAll
// copies the 6.
void SceneManager::Changed() {
    ++changes_;
    if (changeHandler_) {
        changeHandler_();
    }
}

void SceneManager::Invalidate() {
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    if (!Stopped) {
        Changed();
    }
}

bool SceneManager::IsStill() const {
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    if (Stopped) {
        return true;
    }
    return drawnChanges_ == changes_ &&
           std::all_of(Renderables.begin(), Renderables.end(),
                       [](const auto& entry) { return entry.second->IsStill(); });
}

void SceneManager::SetChangeHandler(std::function<void()> handler) {
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    changeHandler_ = std::move(handler);
}

bool SceneManager::AddFrameListener(IFrameListener* listener) {
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    if (Stopped || listener == nullptr) {
        return false;
    }
    Listeners.push_back(listener);
    return true;
}

bool SceneManager::RemoveFrameListener(IFrameListener* listener) {
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    const auto before = Listeners.size();
    // Removes every occurrence, since AddFrameListener accepts the same listener twice.
    std::erase(Listeners, listener);
    return !Stopped && Listeners.size() != before;
}

void SceneManager::RenderAll() {
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    if (Stopped) {
        return;
    }
    // Copied before drawing, so a change made by a callback during this frame still counts as
    // undrawn: 7 is copied, Render invalidates to 8, and IsStill asks for another frame.
    drawnChanges_ = changes_;
    // Callbacks must not add or remove listeners: the recursive mutex would let them in, and the
    // loop's iterators would no longer be valid.
    for (IFrameListener* listener : Listeners) {
        listener->OnFrameBegin();
    }
    for (auto& entry : Renderables) {
        entry.second->Render();
    }
    for (IFrameListener* listener : Listeners) {
        listener->OnFrameEnd();
    }
}

void SceneManager::ResetAll() {
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    if (Stopped) {
        return;
    }
    for (auto& entry : Renderables) {
        entry.second->OnDeviceReset();
    }
}

void SceneManager::Stop() {
    // Outlives the guard, so the renderables are released after the unlock. A second Stop, as from
    // the destructor, swaps in an empty map and is harmless.
    std::map<std::wstring, std::shared_ptr<IRenderable>> released;
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    Stopped = true;
    released.swap(Renderables);
    Listeners.clear();
    changeHandler_ = nullptr;
}

bool SceneManager::IsStopped() const {
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    return Stopped;
}

}  // namespace Engine::Graphics::Render
