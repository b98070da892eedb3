/*
 * Takes a scene from load to the stack, either at once or through a worker thread that runs its
 * initialize. An asynchronous load sets pendingScene and loadingTask together, and completeLoad
 * has to be called again and again on the frame thread until it pushes or rejects the scene.
 */
#include "scenes/scene_manager.h"

#include "platform/system/log.h"

#include <chrono>

namespace Vantor {

SceneManager::~SceneManager() {
    // The worker holds a raw pointer to the pending scene, so it must end before that scene is
    // deleted.
    if (loadingTask)
        loadingTask->wait();
    pendingScene.reset();
    for (auto& scene : scenes)
        scene.reset();
    scenes.clear();
}

void SceneManager::load(std::unique_ptr<Scene> scene, bool asynchronous) {
    if (!asynchronous) {
        if (scene->initialize())
            push(std::move(scene));
        else
            reject(std::move(scene));
        return;
    }
    if (pendingScene || loadingTask)
        return; // the offered scene is deleted here
    pendingScene = std::move(scene);
    Scene* loading = pendingScene.get();
    loadingTask = std::async(std::launch::async, [loading] { return loading->initialize(); });
}

void SceneManager::completeLoad() {
    if (!loadingTask)
        return;
    // One share runs per call, even while the worker is still inside initialize.
    if (!pendingScene->continueFrameThreadLoad())
        return;
    if (loadingTask->wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    // Both members are emptied before get, which rethrows an exception from initialize; no load
    // then appears to be under way.
    std::future<bool> task = std::move(*loadingTask);
    loadingTask.reset();
    std::unique_ptr<Scene> loaded = std::move(pendingScene);
    if (task.get())
        push(std::move(loaded));
    else
        reject(std::move(loaded));
}

void SceneManager::finishLoad() {
    if (loadingTask) {
        while (!pendingScene->continueFrameThreadLoad()) {
        }
        loadingTask->wait();
    }
    completeLoad();
}

float SceneManager::loadingProgress() const {
    return pendingScene ? pendingScene->frameThreadLoadProgress() : 1.0f;
}

uint32_t SceneManager::pop() {
    if (sceneCount == 0)
        return sceneCount;
    // A failed teardown is logged and the scene is removed all the same.
    if (!scenes.back()->teardown())
        logError("Scene failed to tear down properly.");
    scenes.pop_back();
    sceneCount = static_cast<uint32_t>(scenes.size());
    return sceneCount;
}

void SceneManager::push(std::unique_ptr<Scene> scene) {
    scenes.push_back(std::move(scene));
    sceneCount = static_cast<uint32_t>(scenes.size());
}

void SceneManager::reject(std::unique_ptr<Scene> scene) {
    logError("The scene attempting to be loaded was not able to initialize itself.");
    scene.reset();
}

} // namespace Vantor
