/*
 * Runs one playable scene: a flown camera, a throwable ball, keys that turn the sun and change the
 * floor's roughness, and a skinned soldier that joins late. Construction makes the sky and the
 * future for the soldier, and initialize builds the content and the camera. Each update then steps
 * physics first, reads input, applies the tuning and moves the camera. The soldier is read on
 * another thread, but its entities are made on the frame thread once the future is ready. The key
 * handlers and the panel's setters change the same roughness and sun angle, so either can take
 * over from the other.
 */
#include "demo/demo_scene1.h"

#include "cameras/camera_drive.h"
#include "demo/demo_content.h"
#include "demo/empty_scene.h"
#include "demo/vantor_demo_application.h"
#include "graphics/texture_cache.h"
#include "renderer/environment_probes.h"
#include "scenes/bounds.h"
#include "sky/table_cache.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <sstream>

using namespace Vantor;

// Starts at zero so the first throw is immediate. Being static, time left over from one scene
// carries into the next.
float DemoScene1::projectileCooldown = 0.0f;

DemoScene1::DemoScene1(VantorDemoApplication& application)
    : Scene(application.settings.environmentMapDimensions), animationFactory(&eventManager),
      renderFactory(&eventManager), transformFactory(&eventManager), lightFactory(&eventManager),
      physicsFactory(&eventManager), boundingFactory(&eventManager),
      collisionWorld(0.8f, 0.3f, 0.1f, ContactResolver(32768, 32768)),
      cameraController(&application.input), tuningController(&application.input),
      materialPrograms(application.device), application(application) {
    // Taken once here, before initialize can start the loader; a promise hands out its future only
    // once.
    soldierLoadedFuture = soldierLoaded.get_future();
    // Tuning keys: Y, K, L, J, R, E, Q.
    const uint8_t tuningCodes[DemoController::count] = {0x59, 0x4B, 0x4C, 0x4A, 0x52, 0x45, 0x51};
    // Replaces the default movement bindings slot by slot, so the order of the codes must match
    // TuningSlot: slot 1 is K, 3 is J, 5 is E and 6 is Q.
    for (uint32_t i = 0; i < DemoController::count; ++i)
        tuningController.keyCodes[i] = tuningCodes[i];
    // Dereferences the render system's full-screen quad, so the render system must exist before
    // the scene is constructed.
    sky = std::make_unique<PlanetSky>(
        application.device, *application.renderSystem->fullScreenQuad,
        application.device.clientWidth, application.device.clientHeight,
        environmentMapResolution(application.settings.environmentMapDimensions),
        defaultCacheFolder());
}

DemoScene1::~DemoScene1() {
    // Joining has to happen in the body: members are destroyed after it, and destroying a
    // std::thread that is still joinable ends the process.
    for (std::thread& loader : loaderThreads)
        loader.join();
}

GraphicsDevice& DemoScene1::device() {
    return application.device;
}

bool DemoScene1::initialize() {
    buildDemoContent(*this);
    camera = std::make_unique<FirstPersonCamera>();
    // The list holds a plain pointer, while the scene's unique_ptr owns the camera.
    cameras.push_back(camera.get());
    camera->setProjection(std::numbers::pi_v<float> / 4.0f,
                          static_cast<float>(application.device.clientWidth),
                          static_cast<float>(application.device.clientHeight), 0.01f, 500.0f);
    camera->setPosition(0, 50, 35);
    // Reads the position back, so it must follow setPosition.
    camera->lookAt(camera->position, {0, 0, 0}, {0, 1, 0});
    camera->update();
    cameraController.mouse.sensitivity = 0.25f;
    cameraController.mouse.deadZone = 1;
    loadLensTextures();
    return true;
}

// The flare's lens textures, loaded on the loading task. A texture that cannot be loaded is
// left out.
void DemoScene1::loadLensTextures() {
    if (!application.settings.enableLensFlare)
        return;
    TextureCache& textures = device().textureCache();
    const std::string folder = textureFolder;
    lensDirt = textures.getTexture(widenBytes(folder + "lensdirt.dds"), false);
    lensStar = textures.getTexture(widenBytes(folder + "lensstar.dds"), false);
}

// On the frame thread, which renders with the flare: the lens textures and a bright pass for
// this scene's light, so that only the sun and the brightest highlights flare. A flare the panel
// switched on later gets the same, its textures loaded then.
void DemoScene1::setUpLensFlare() {
    LensFlare* lensFlare = application.renderSystem->postProcessing.lensFlare.get();
    // Recorded before the null check, so a missing flare counts as handled and update does not
    // call this again each frame.
    lensFlareSetUp = lensFlare;
    if (!lensFlare)
        return;
    // Loads only when neither texture has a view; if just one loaded earlier, the other stays left
    // out.
    if (!lensDirt.view && !lensStar.view) {
        TextureCache& textures = device().textureCache();
        const std::string folder = textureFolder;
        lensDirt = textures.getTexture(widenBytes(folder + "lensdirt.dds"), false);
        lensStar = textures.getTexture(widenBytes(folder + "lensstar.dds"), false);
    }
    lensFlare->setDirtTexture(lensDirt);
    lensFlare->setStarTexture(lensStar);
    lensFlare->setBrightPassScale(0.5f);
    lensFlare->setBrightPassThreshold(3.5f);
}

void DemoScene1::update(float dt) {
    // A changed pointer means the flare was created, replaced or removed since the last setup.
    if (lensFlareSetUp != application.renderSystem->postProcessing.lensFlare.get())
        setUpLensFlare();
    collisionPass(collisionWorld, dt);

    cameraController.update();
    tuningController.update();
    // Runs before the camera is driven, so a ball leaves from where the camera stood at the end of
    // the previous frame.
    launchProjectile(dt);
    tuneFloorRoughness(dt);
    turnSun(dt);

    if (!cameras.empty())
        driveCamera(*camera, cameraController, cameraController.mouse, dt, cameraSpeed);
    queueStatusTexts();
    updateSoldier(dt);
}

bool DemoScene1::continueFrameThreadLoad() {
    // About a tenth of a second per frame keeps the loading screen moving.
    return sky->continuePrecompute(std::chrono::milliseconds(100));
}

float DemoScene1::frameThreadLoadProgress() const {
    return sky->precomputeProgress();
}

void DemoScene1::waitForBackgroundLoads() {
    // The future is no longer valid once updateSoldier has taken its result, and waiting on it
    // then is not allowed.
    if (soldierLoadedFuture.valid())
        soldierLoadedFuture.wait();
}

void DemoScene1::launchProjectile(float dt) {
    // The frame that brings the cooldown to zero still returns. With dt 0.25, a throw is followed
    // by two frames of counting down, 0.5 to 0.25 to 0, and the third may throw again.
    if (projectileCooldown > 0.0f) {
        projectileCooldown -= dt;
        return;
    }
    if (!cameraController.mouse.leftHeld || projectileEntity == 0 || cameras.empty())
        return;
    auto* physics = entityManager.component<PhysicsComponent>(projectileEntity);
    if (!physics)
        return;
    projectileCooldown = 0.5f;
    // There is one ball: each throw takes the same body from wherever it is and restarts it at the
    // camera, at 15 times the look vector.
    RigidBody& body = physics->body;
    body.position = camera->position;
    body.velocity = camera->look * 15.0f;
    body.setAwake(true);
    // Starts the motion measure at twice the sleep threshold, so a body that had been resting does
    // not count as still at once.
    body.motion = 2.0f * RigidBody::sleepThreshold;
    // Comes last because the derived data must reflect the position just written.
    body.calculateDerivedData();
}

void DemoScene1::tuneFloorRoughness(float dt) {
    const float before = floorRoughness;
    // Half a unit per second, so going from 0.5 to 1 takes one second of holding. Raising wins
    // when both keys are held.
    if (tuningController.keyHeld[RaiseRoughness])
        floorRoughness += 0.5f * dt;
    else if (tuningController.keyHeld[LowerRoughness])
        floorRoughness -= 0.5f * dt;
    if (floorRoughness == before)
        return;
    floorRoughness = std::clamp(floorRoughness, 0.0f, 1.0f);
    applyFloorRoughness();
}

void DemoScene1::turnSun(float dt) {
    const bool oneWay = tuningController.keyHeld[SunOneWay];
    const bool otherWay = tuningController.keyHeld[SunOtherWay];
    if (!oneWay && !otherWay)
        return;
    // With both keys held, oneWay wins here and in the next line, which keeps sunAngle in step
    // with the sky.
    sky->rotateSun(dt, PlanetSky::sunTurnRate, !oneWay);
    sunAngle += (oneWay ? dt : -dt) * PlanetSky::sunTurnRate;
    // The probes hold the old sky and light: every face is captured again.
    if (probes)
        probes->markAllDirty();
}

void DemoScene1::setSunAngle(float radians) {
    const float turn = radians - sunAngle;
    if (turn == 0.0f)
        return;
    // The sky takes a time, a rate and a direction, so the angle goes in as the time at rate 1.
    // From 0.5 to 0.2, turn is -0.3: the sky gets 0.3 with the reverse flag set.
    sky->rotateSun(std::abs(turn), 1.0f, turn < 0.0f);
    sunAngle = radians;
    if (probes)
        probes->markAllDirty();
}

void DemoScene1::setFloorRoughness(float roughness) {
    floorRoughness = std::clamp(roughness, 0.0f, 1.0f);
    applyFloorRoughness();
}

uint32_t DemoScene1::awakeBodyCount() const {
    uint32_t awake = 0;
    for (const EntityRecord* record : physicsSet.members) {
        const RigidBody& body = componentOf<PhysicsComponent>(*record)->body;
        // Bodies with zero inverse mass are immovable and are left out of the count.
        if (body.isAwake && body.inverseMass != 0.0f)
            ++awake;
    }
    return awake;
}

void DemoScene1::applyFloorRoughness() {
    MaterialRecord& record = materialRecords[floorRecord];
    // Updated even without a floor model, so the record always holds the current roughness.
    record[1].w = floorRoughness;
    if (!floorModel)
        return;
    const TextureBinding roughness = device().textureCache().getGreyTexture(floorRoughness);
    for (MaterialGroup& group : floorModel->materialGroups) {
        std::copy(record.begin(), record.end(), group.materialConstants.begin());
        // Slot 2 is the roughness texture, in the same order as the list built for the soldier;
        // groups with shorter lists keep their textures.
        if (group.pixelTextures().size() > 2)
            group.pixelTextures()[2] = roughness;
    }
}

void DemoScene1::updateSoldier(float dt) {
    if (soldierReady) {
        // Walks along z at one unit per second by changing the translation in the world matrix
        // directly.
        if (auto* transform = entityManager.component<TransformComponent>(soldierEntity))
            transform->world.m[2][3] += dt;
        return;
    }
    // A zero wait only polls, so the frame never blocks on the loader.
    if (!soldierLoadedFuture.valid() ||
        soldierLoadedFuture.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    setUpSoldier();
    // get() empties the future, so setup runs once whatever the result; a false result leaves the
    // soldier standing still.
    soldierReady = soldierLoadedFuture.get();
}

// The walking soldier, then three bind-pose copies: one behind it facing the other way and one
// at each end of the gallery.
void DemoScene1::setUpSoldier() {
    if (!soldierModel)
        return;
    SoldierModel& model = *soldierModel;
    const float3 scale{0.025f, 0.025f, -0.025f};
    const float3 start{-2, -1, -20};
    // Makes a new bounding component per call, so each entity has its own although all share one
    // model.
    const auto modelBounds = [&] {
        return boundingFactory.create(boundsFromModel(model.vertices.data(), model.vertices.size(),
                                                      sizeof(SoldierModel::Vertex)));
    };

    soldierEntity = entityManager.createEntity();
    if (AnimationComponent* animation = animationFactory.allocate()) {
        // Points into the model, which must therefore outlive the component.
        animation->animationData = &model.animationData;
        animation->boneTransforms.assign(model.animationData.boneCount(), Matrix3x4::identity());
        animation->clipName = "Take1";
        animation->time = 0.0f;
        entityManager.attachComponent(soldierEntity, animation);
    }
    TextureCache& textures = device().textureCache();
    for (MaterialGroup& group : model.materialGroups) {
        std::vector<TextureBinding>& list = group.pixelTextures();
        // Both bindings are copied out before the list is overwritten. A list of diffuse and
        // normal becomes diffuse, specular, roughness, normal; a missing entry becomes an empty
        // binding.
        const TextureBinding diffuse = list.size() > 0 ? list[0] : TextureBinding{};
        const TextureBinding normal = list.size() > 1 ? list[1] : TextureBinding{};
        list = {diffuse, textures.getTexture(DefaultTextures::specular, true),
                textures.getTexture(DefaultTextures::roughness, false), normal};
    }
    // Follows the loop so that it sees the replaced texture lists, and comes before any render
    // component is given the model.
    model.rebuildKeys();

    entityManager.attachComponent(soldierEntity,
                                  renderFactory.create(&model, PassMask::cameraViews));
    entityManager.attachComponent(soldierEntity, transformFactory.create(start, {0, 0, 0}, scale));
    entityManager.attachComponent(soldierEntity, modelBounds());
    // Only the walking soldier gets a body; the copies have neither body nor animation.
    entityManager.attachComponent(soldierEntity, createCharacterBody(physicsFactory, start));

    constexpr float pi = std::numbers::pi_v<float>;
    const std::pair<float3, float> copies[] = {
        {start, pi}, {{15, -1, -102}, pi / 2}, {{-15, -1, -102}, -pi / 2}};
    for (const auto& [position, turn] : copies) {
        const EntityId copy = entityManager.createEntity();
        entityManager.attachComponent(copy, renderFactory.create(&model, PassMask::cameraViews));
        entityManager.attachComponent(copy, transformFactory.create(position, {0, turn, 0}, scale));
        entityManager.attachComponent(copy, modelBounds());
    }
}

void DemoScene1::queueStatusTexts() {
    TextOverlay& overlay = application.renderSystem->textOverlay;
    std::ostringstream roughness;
    roughness << "Floor Roughness: " << floorRoughness;
    overlay.queueText({roughness.str(), {1, 320}, {0, 0, 1, 1}});
    // Without a camera the roughness line is still shown and only the position is dropped.
    if (cameras.empty())
        return;
    const float3& p = cameras.front()->position;
    std::ostringstream position;
    position << "Camera Position:  " << p.x << ", " << p.y << ", " << p.z << '\n';
    overlay.queueText({position.str(), {1, 240}, {0, 0, 1, 1}});
}

bool DemoScene1::teardown() {
    return true;
}

void DemoScene1::onResize(uint32_t width, uint32_t height) {
    reprojectCameras(*this, width, height);
    sky->resize(width, height);
}
