#pragma once

#include "assets/model.h"
#include "cameras/camera_drive.h"
#include "cameras/first_person_camera.h"
#include "demo/demo_controller.h"
#include "demo/material_records.h"
#include "effects/lens_flare.h"
#include "entities/component_factory.h"
#include "graphics/texture_cache.h"
#include "renderer/material_programs.h"
#include "scenes/scene.h"
#include "simulation/collision_detection.h"
#include "sky/planet_sky.h"

#include <future>
#include <memory>
#include <thread>
#include <vector>

class VantorDemoApplication;

using StaticModel = Vantor::BasicModel<Vantor::Pos1Norm1Tex1Tan1_Vertex>;
using SoldierModel = Vantor::SkinnedModel<Vantor::Pos1Norm1Tex1Tan1Skinned_Vertex>;

// The demonstration scene: a flown camera, physics with collisions, and the tuning keys.
class DemoScene1 : public Vantor::Scene {
public:
    static constexpr const char* textureFolder = "Assets/Textures/";

    // Tuning-controller slots.
    enum TuningSlot : uint32_t {
        RaiseRoughness = 1,
        LowerRoughness = 3,
        SunOneWay = 5,
        SunOtherWay = 6
    };

    explicit DemoScene1(VantorDemoApplication& application);
    // Waits for the soldier loader before the models go.
    ~DemoScene1() override;

    Vantor::GraphicsDevice& device();

    bool initialize() override;
    void update(float dt) override;
    bool teardown() override;
    void onResize(uint32_t width, uint32_t height) override;
    // Waits for the soldier loader; the next update sets the soldier up.
    void waitForBackgroundLoads() override;
    // The sky's tables, when no cache had them: a share of their precomputation per frame.
    bool continueFrameThreadLoad() override;
    float frameThreadLoadProgress() const override;

    Vantor::AnimationFactory animationFactory;
    Vantor::RenderFactory renderFactory;
    Vantor::TransformFactory transformFactory;
    Vantor::LightFactory lightFactory;
    Vantor::PhysicsFactory physicsFactory;
    Vantor::BoundingFactory boundingFactory;

    std::promise<bool> soldierLoaded;
    std::future<bool> soldierLoadedFuture;
    std::vector<std::thread> loaderThreads;
    Vantor::EntityId soldierEntity = 0;
    bool soldierReady = false;
    Vantor::TextureBinding lensDirt;
    Vantor::TextureBinding lensStar;
    // The lens flare given this scene's textures and bright pass; the panel can make a new one.
    const Vantor::LensFlare* lensFlareSetUp = nullptr;
    Vantor::EntityId projectileEntity = 0;
    Vantor::CollisionWorld collisionWorld;
    DemoController cameraController;
    DemoController tuningController;
    std::unique_ptr<Vantor::PlanetSky> sky;
    std::vector<std::unique_ptr<Vantor::BaseModel>> models;
    Vantor::MaterialPrograms materialPrograms;
    std::array<MaterialRecord, 7> materialRecords = demoMaterialRecords();
    SoldierModel* soldierModel = nullptr;
    StaticModel* floorModel = nullptr;
    float floorRoughness = 0.5f;
    // How far the sun has turned from where it started, in radians (the E key's way positive).
    float sunAngle = 0.0f;
    // Units per second the camera flies at.
    float cameraSpeed = Vantor::cameraDriveSpeed;

    // The panel's handles on what the tuning keys change.
    void setFloorRoughness(float roughness);
    void setSunAngle(float radians);
    // The contacts the last collision pass resolved and the bodies awake now.
    uint32_t contactCount() const { return collisionWorld.lastContactCount; }
    uint32_t awakeBodyCount() const;

    // Seconds until the next ball may be thrown; kept for the process.
    static float projectileCooldown;

private:
    void loadLensTextures();
    void setUpLensFlare();
    void launchProjectile(float dt);
    void tuneFloorRoughness(float dt);
    void turnSun(float dt);
    void applyFloorRoughness();
    void queueStatusTexts();
    void updateSoldier(float dt);
    void setUpSoldier();

    VantorDemoApplication& application;
    std::unique_ptr<Vantor::FirstPersonCamera> camera;
};
