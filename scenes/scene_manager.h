#pragma once

#include "scenes/scene.h"

#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace Vantor {

// A stack of scenes whose top is the current scene. One scene at a time can be initialized on
// a worker thread while the frame thread keeps running the stack.
class SceneManager {
public:
    SceneManager() = default;
    // Waits for a load still running, deletes the pending scene, then the stack bottom first.
    ~SceneManager();
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    // Synchronous: initialize here and push or reject. Asynchronous: start a background
    // initialization, or delete the scene when one is already under way.
    void load(std::unique_ptr<Scene> scene, bool asynchronous);
    // Finishes a background initialization whose result is ready, without waiting.
    void completeLoad();
    // Waits for a background initialization still running, then finishes it as completeLoad.
    void finishLoad();
    // The frame-thread share of the scene being loaded, 0 to 1 (1 when none is loading).
    float loadingProgress() const;
    // Tears down and deletes the top scene; returns the new scene count.
    uint32_t pop();
    Scene* top() const { return sceneCount == 0 ? nullptr : scenes[sceneCount - 1].get(); }

    bool isLoading() const { return loadingTask.has_value(); }

    std::vector<std::unique_ptr<Scene>> scenes;
    uint32_t sceneCount = 0;

private:
    void push(std::unique_ptr<Scene> scene);
    void reject(std::unique_ptr<Scene> scene);

    std::optional<std::future<bool>> loadingTask;
    std::unique_ptr<Scene> pendingScene;
};

} // namespace Vantor
