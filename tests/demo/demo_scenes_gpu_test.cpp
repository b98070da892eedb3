/*
 * Drives the demo's scenes inside the test process, one update at a time, on a headless
 * application. A test writes key or button events into app->input, calls the scene's update, and
 * then looks at entities, materials, queued texts or a screenshot. Events stay in app->input until
 * clearInput, so loops clear them after each update, while held keys persist. Scenes are locals of
 * the test bodies and refer to the application, so they are gone before TearDown destroys it. Some
 * scene state is static and has to be reset by the tests that depend on it.
 */
#include "demo/demo_content.h"
#include "demo/demo_scene1.h"
#include "demo/empty_scene.h"
#include "demo/vantor_demo_application.h"
#include "graphics/texture_cache.h"
#include "support/screenshot_image.h"
#include "support/test_application.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Vantor;
using namespace Vantor::Testing;

namespace {

// A headless application started in a private run folder, its scenes driven frame by frame.
struct DemoScenes : ::testing::Test {
    RunFolder run;
    // cwd is built from run.path(), so run must be declared before it. Destruction goes the other
    // way round and ends cwd while run still exists.
    WorkingDirectory cwd{run.path()};
    std::unique_ptr<VantorDemoApplication> app;

    void SetUp() override {
        // Set before the application is made, so that its data, screenshots included, goes to this
        // run's own folder. The variable stays set in the process, and each test overwrites it.
        setenv("XDG_DATA_HOME", run.dataHome().c_str(), 1);
        DemoRunOptions options;
        options.launch.headless = true;
        app = std::make_unique<VantorDemoApplication>(std::move(options));
        // The application is registered before initialize runs, and TearDown unregisters it only
        // after it has been destroyed, so code reached from either can still find it.
        setApplication(app.get());
        ASSERT_TRUE(app->initialize(nullptr));
        ASSERT_TRUE(app->renderSystem->textOverlay.loadFont(VantorDemoApplication::fontPath));
    }
    void TearDown() override {
        app.reset();
        setApplication(nullptr);
    }

    // The queue is copied before it is drawn, so the returned entries do not depend on what
    // drawing does to the queue.
    std::vector<TextEntry> takeTexts() {
        auto texts = app->renderSystem->textOverlay.queuedTexts();
        app->renderSystem->textOverlay.drawQueuedText();
        return texts;
    }
};

} // namespace

TEST_F(DemoScenes, LoadingTextFadesFromDarkGreyToWhiteInOneSecond) {
    // Both values are static and shared by every EmptyScene, so they carry over from earlier tests
    // unless reset.
    EmptyScene::loadingBlend = 0.0f;
    EmptyScene::loadingRising = true;
    EmptyScene scene(*app, 64);
    ASSERT_TRUE(scene.initialize());
    ASSERT_EQ(scene.cameras.size(), 1u);
    EXPECT_FLOAT_EQ(scene.cameras[0]->look.z, 1.0f);

    scene.update(0.001f);
    auto texts = takeTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "L o a d i n g . . .");
    // The grey is 0.1 + 0.9 * blend: a blend of 0.001 gives 0.1009.
    EXPECT_NEAR(texts[0].colour.x, 0.1f, 0.001f);
    EXPECT_EQ(texts[0].colour.w, 1.0f);
    EXPECT_FLOAT_EQ(texts[0].position.x, 800 * 0.5f - 50);
    EXPECT_FLOAT_EQ(texts[0].position.y, 600 * 0.5f - 14);

    // With the first 0.001 the steps add up to 0.001 + 0.75 + 0.249 = 1, the top of the pulse,
    // where the direction turns.
    for (int i = 0; i < 3; ++i)
        scene.update(0.25f);
    scene.update(0.249f);
    EXPECT_FLOAT_EQ(takeTexts().back().colour.x, 1.0f);
    scene.update(0.5f); // falling again
    // Half a second down from 1 leaves a blend of 0.5, and 0.1 + 0.9 * 0.5 = 0.55.
    EXPECT_NEAR(takeTexts().back().colour.x, 0.55f, 1e-5f);
}

TEST_F(DemoScenes, ScreenshotShowsTheLoadingTextPulsingAtTheCentre) {
    EmptyScene::loadingBlend = 0.0f;
    EmptyScene::loadingRising = true;
    EmptyScene scene(*app, 64);
    ASSERT_TRUE(scene.initialize());
    int shots = 0;
    // Screenshots are numbered from 0 in the order they are taken, so `shots` must go up once per
    // rendered frame to name the right file. The request has to be set before renderFrame.
    const auto frameShot = [&](float dt) {
        scene.update(dt);
        app->device.screenshotRequested = true;
        app->renderSystem->renderFrame(scene, dt);
        return loadImage(run.screenshotFolder() /
                         ("screenshot_" + std::to_string(shots++) + ".png"));
    };
    const Image dark = frameShot(0.001f);
    // The blend reaches 0.001 + 0.998 = 0.999, just short of the turning point, so the text is
    // almost white.
    const Image bright = frameShot(0.998f);
    ASSERT_NE(dark.pixels, nullptr);
    ASSERT_NE(bright.pixels, nullptr);
    ASSERT_EQ(bright.width, 800);

    // The text starts at (350, 286); the rest of the empty scene is black.
    const auto lit = [](int threshold) {
        return [threshold](const stbi_uc* p) { return p[0] + p[1] + p[2] > 3 * threshold; };
    };
    const auto textArea = [](const Image& image, auto matches) {
        return countPixels(image, 345, 280, 520, 310, matches);
    };
    EXPECT_GT(textArea(bright, lit(200)), 60) << "white at the top of the pulse";
    // The limits of 5 here and 100 below bracket the dark grey, so it must be visible yet clearly
    // darker than the bright shot.
    EXPECT_GT(textArea(dark, lit(5)), 60) << "dark grey at the bottom";
    EXPECT_EQ(textArea(dark, lit(100)), 0);
    EXPECT_EQ(countPixels(bright, 0, 320, 800, 600, lit(5)), 0);
    EXPECT_EQ(loggedErrorsIn(run / "vantor_output.log"), std::vector<std::string>{});
}

TEST_F(DemoScenes, FloorRoughnessStaysWithinZeroAndOneAndReachesTheFloorMaterial) {
    DemoScene1 scene(*app);
    ASSERT_TRUE(scene.initialize());
    ASSERT_NE(scene.floorModel, nullptr);
    // This is a reference into the model, so the checks below see what update writes to the
    // material without fetching it again.
    const MaterialGroup& floor = scene.floorModel->materialGroups.at(0);
    TextureCache& textures = app->device.textureCache();
    EXPECT_EQ(floor.pixelTextures().at(2), textures.getGreyTexture(0.5f));
    // The key goes down once and stays held, as clearInput removes only the event. The 180 frames
    // are 3 seconds, long enough to run into the upper limit.
    app->input.keyDownCodes[app->input.keyDownCount++] = 'K';
    for (int frame = 0; frame < 180; ++frame) {
        scene.update(1.0f / 60.0f);
        clearInput(app->input);
    }
    // The comparison is exact because the value is clamped to 1, not just brought close to it.
    EXPECT_EQ(scene.floorRoughness, 1.0f);
    EXPECT_EQ(floor.materialConstants[1].w, 1.0f);
    EXPECT_EQ(floor.materialConstants[1].x, 0.04f);
    EXPECT_EQ(floor.pixelTextures().at(2), textures.getGreyTexture(1.0f));
    EXPECT_NE(floor.pixelTextures().at(2), textures.getGreyTexture(0.5f));
    auto texts = takeTexts();
    EXPECT_EQ(texts[texts.size() - 2].text, "Floor Roughness: 1");

    // K has to be released, or it would stay held together with J. The 240 frames are longer than
    // the climb, because the way down covers the whole range and the climb started at about 0.5.
    app->input.keyUpCodes[app->input.keyUpCount++] = 'K';
    app->input.keyDownCodes[app->input.keyDownCount++] = 'J';
    for (int frame = 0; frame < 240; ++frame) {
        scene.update(1.0f / 60.0f);
        clearInput(app->input);
    }
    EXPECT_EQ(scene.floorRoughness, 0.0f);
    EXPECT_EQ(floor.materialConstants[1].w, 0.0f);
    EXPECT_EQ(floor.pixelTextures().at(2), textures.getGreyTexture(0.0f));
}

TEST_F(DemoScenes, HeldLeftButtonThrowsTheBallTwiceASecondFromTheCamera) {
    DemoScene1 scene(*app);
    ASSERT_TRUE(scene.initialize());
    // The cooldown is static, so a throw in an earlier test could otherwise delay the first one
    // here.
    DemoScene1::projectileCooldown = 0.0f;
    // Replaces the scene's own projectile with an entity that has only a physics component, whose
    // body the test can place and watch directly.
    scene.projectileEntity = scene.entityManager.createEntity();
    PhysicsComponent* ball = scene.physicsFactory.create({0, -100, 0});
    ball->body.setMass(90.0f);
    scene.entityManager.attachComponent(scene.projectileEntity, ball);

    int launches = 0;
    app->input.leftButton = Pressed;
    for (int frame = 0; frame < 60; ++frame) {
        // Putting the ball back at -100 before each update makes a throw visible: a throw moves it
        // to the camera, so another height afterwards counts as one launch. The 60 frames are one
        // second, hence two launches.
        ball->body.position.y = -100.0f;
        scene.update(1.0f / 60.0f);
        launches += ball->body.position.y != -100.0f ? 1 : 0;
        clearInput(app->input);
    }
    EXPECT_EQ(launches, 2);
    EXPECT_FLOAT_EQ(ball->body.position.x, scene.cameras[0]->position.x);
    EXPECT_NEAR(ball->body.velocity.y, 15.0f * scene.cameras[0]->look.y, 1e-4f);
    EXPECT_TRUE(ball->body.isAwake);
}

TEST_F(DemoScenes, CameraStartsAboveTheArenaAndFliesWithTheKeys) {
    DemoScene1 scene(*app);
    ASSERT_TRUE(scene.initialize());
    BaseCamera& camera = *scene.cameras[0];
    EXPECT_EQ(camera.position.y, 50.0f);
    EXPECT_EQ(camera.farZ, 500.0f);
    const float3 start = camera.position;
    app->input.keyDownCodes[app->input.keyDownCount++] = 'W';
    scene.update(0.5f);
    // Half a second at 10 units per second is 5 units along the look axis, so the height changes
    // by 5 * look.y.
    EXPECT_NEAR(camera.position.y - start.y, 5.0f * camera.look.y, 1e-3f);
    auto texts = takeTexts();
    EXPECT_EQ(texts.back().text.rfind("Camera Position:  ", 0), 0u);

    scene.onResize(1024, 512);
    EXPECT_EQ(camera.aspect, 2.0f);
}

// The loading task loads the lens textures; the first frame hands them to the flare, which the
// frame thread renders with, together with the scene's bright pass.
TEST_F(DemoScenes, FirstFrameGivesTheLensFlareItsTexturesAndBrightPass) {
    DemoScene1 scene(*app);
    ASSERT_TRUE(scene.initialize());
    LensFlare* lensFlare = app->renderSystem->postProcessing.lensFlare.get();
    ASSERT_NE(lensFlare, nullptr);
    EXPECT_EQ(lensFlare->dirtTexture.view, nullptr);
    // A zero time step is enough: the handover belongs to the first update and does not wait for
    // time to pass.
    scene.update(0.0f);
    TextureCache& textures = app->device.textureCache();
    EXPECT_NE(lensFlare->dirtTexture.view, nullptr);
    EXPECT_EQ(textures.nameOf(lensFlare->dirtTexture.view), L"Assets/Textures/lensdirt.dds");
    EXPECT_EQ(textures.nameOf(lensFlare->starTexture.view), L"Assets/Textures/lensstar.dds");
    EXPECT_EQ(lensFlare->constants.data.brightPassScale, 0.5f);
    EXPECT_EQ(lensFlare->constants.data.brightPassBias, -3.5f);
}

// Ids are given out in order of creation, so the numbers below fix the build order: an entity
// added or moved early in the build shifts all ids after it. An entity count equal to the last id
// shows that there are no gaps.
TEST_F(DemoScenes, ContentBuildGivesTheArenaItsFixedIdsAndComponents) {
    DemoScene1 scene(*app);
    ASSERT_TRUE(scene.initialize());
    EntityManager& entities = scene.entityManager;
    ASSERT_EQ(entities.entityCount(), 257u);
    EXPECT_EQ(entities.lastId(), 257u);

    // The sky's entity carries the sky's own sun light (from no pool), a render component and a
    // transform; no probes exist.
    EXPECT_EQ(scene.transformFactory.allocator().usedCount(), 251u);
    EXPECT_EQ(scene.renderFactory.allocator().usedCount(), 54u);
    EXPECT_EQ(scene.boundingFactory.allocator().usedCount(), 65u);
    EXPECT_EQ(scene.physicsFactory.allocator().usedCount(), 236u);
    EXPECT_EQ(scene.lightFactory.allocator().usedCount(), 6u);
    // The six pooled lights and the sky's own sun make seven.
    EXPECT_EQ(scene.lightSet.members.size(), 7u);
    EXPECT_EQ(entities.record(251).componentMask,
              LightComponent::bit | RenderComponent::bit | TransformComponent::bit);
    const LightComponent* sun = entities.component<LightComponent>(251);
    ASSERT_EQ(sun, &scene.sky->sunLight);
    EXPECT_EQ(sun->lightType, LightType::Directional);
    EXPECT_EQ(sun->range, 213.0f);
    EXPECT_EQ(sun->shadowParams.x, 0.5f);
    EXPECT_EQ(sun->shadowParams.y, 20.0f);
    EXPECT_EQ(entities.component<RenderComponent>(251)->renderable, scene.sky.get());
    EXPECT_EQ(entities.component<RenderComponent>(251)->passMask, PassMask::allProbes);

    const auto position = [&](EntityId id) {
        return translationOf(entities.component<TransformComponent>(id)->world);
    };
    const auto passMask = [&](EntityId id) {
        return entities.component<RenderComponent>(id)->passMask;
    };
    EXPECT_EQ(scene.projectileEntity, 2u);
    EXPECT_EQ(position(2).x, -15.0f);
    // The body stores the inverse of its mass, so the reciprocal is compared: 200 * 0.453592 =
    // 90.7184.
    EXPECT_NEAR(1.0f / entities.component<PhysicsComponent>(1)->body.inverseMass, 200 * 0.453592f,
                1e-3f);
    EXPECT_EQ(entities.component<RenderComponent>(10)->renderable, scene.floorModel);
    EXPECT_EQ(passMask(10), 256u);
    EXPECT_EQ(entities.component<PhysicsComponent>(10), nullptr);
    EXPECT_EQ(passMask(3), 16u);
    // These compare pointers: entities 3 and 6 share one render component, so a change made
    // through one shows on the other, while 16 and 17 have their own.
    EXPECT_EQ(entities.component<RenderComponent>(3), entities.component<RenderComponent>(6));
    EXPECT_NE(entities.component<RenderComponent>(16), entities.component<RenderComponent>(17));

    const LightComponent* spot = entities.component<LightComponent>(252);
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->lightType, LightType::Spot);
    EXPECT_EQ(spot->range, 100.0f);
    EXPECT_EQ(spot->shadowParams.x, 2.0f);
    EXPECT_EQ(entities.component<LightComponent>(257)->shadowMode, 0);
    EXPECT_NE(entities.component<BoundingComponent>(257), nullptr);

    // Stacked boxes: 16 columns along z, 12 rows, colours white, red, green, blue, black.
    struct StackedBox {
        // A box's id is 48 + 16 * row + column, and neighbours are 1.0125 apart. Box 239 is row
        // 11, column 15: y is -0.4875 + 11 * 1.0125 = 10.65 and z is -4 + 15 * 1.0125 = 11.1875.
        // Colours repeat every five ids, so 239, which is 191 past the first box, shares its
        // render component with 49 (191 mod 5 = 1).
        EntityId id;
        float3 position;
        EntityId sameColourAs;
    } boxes[] = {{48, {15, -0.4875f, -4}, 53},
                 {64, {15, 0.525f, -4}, 49},
                 {238, {15, 10.65f, 10.175f}, 48},
                 {239, {15, 10.65f, 11.1875f}, 49}};
    for (const StackedBox& box : boxes) {
        SCOPED_TRACE(box.id);
        EXPECT_NEAR(position(box.id).x, box.position.x, 1e-4f);
        EXPECT_NEAR(position(box.id).y, box.position.y, 1e-4f);
        EXPECT_NEAR(position(box.id).z, box.position.z, 1e-4f);
        EXPECT_EQ(entities.component<RenderComponent>(box.id),
                  entities.component<RenderComponent>(box.sameColourAs));
        EXPECT_EQ(entities.component<BoundingComponent>(box.id),
                  entities.component<BoundingComponent>(48));
    }

    // Material samples: roughness 0.05, 0.1 ... 1 along z; dielectric, then metal.
    const auto sample = [&](EntityId id) {
        auto* model =
            static_cast<StaticModel*>(entities.component<RenderComponent>(id)->renderable);
        return model->materialGroups.at(0);
    };
    EXPECT_FLOAT_EQ(sample(23).materialConstants[1].w, 0.05f);
    EXPECT_FLOAT_EQ(sample(24).materialConstants[1].w, 0.1f);
    EXPECT_FLOAT_EQ(sample(44).materialConstants[1].w, 1.0f);
    EXPECT_EQ(sample(44).pixelTextures().size(), 3u);
    EXPECT_EQ(position(23).x, -88.0f);
    EXPECT_EQ(position(44).x, -82.0f);
    EXPECT_EQ(position(44).z, 13.0f);

    EXPECT_EQ(scene.collisionWorld.halfSpaces.size(), 5u);
    EXPECT_EQ(scene.collisionWorld.halfSpaces[0].offset, -1.0f);
    EXPECT_EQ(scene.collisionWorld.sphereColliders.size(), 25u);
    EXPECT_EQ(scene.collisionWorld.boxColliders.size(), 208u);
    EXPECT_EQ(loggedErrorsIn(run / "vantor_output.log"), std::vector<std::string>{});
}

TEST_F(DemoScenes, ConcurrentSoldierLoaderHandsOverTheSoldierThatWalksAlongZ) {
    DemoScene1 scene(*app);
    ASSERT_TRUE(scene.initialize());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The soldier loads on another thread, but the scene takes it over inside update, so the test
    // must keep calling it. The zero time step lets no scene time pass meanwhile, and the deadline
    // turns a load that never finishes into a failure instead of a hang.
    while (!scene.soldierReady && std::chrono::steady_clock::now() < deadline) {
        scene.update(0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(scene.soldierReady);
    EXPECT_EQ(scene.soldierEntity, 258u);
    // The arena's 257 entities, the soldier and its three copies, 259 to 261.
    EXPECT_EQ(scene.entityManager.entityCount(), 261u);

    EntityManager& entities = scene.entityManager;
    const AnimationComponent* animation = entities.component<AnimationComponent>(258);
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->clipName, "Take1");
    EXPECT_EQ(animation->boneTransforms.size(), scene.soldierModel->animationData.boneCount());
    EXPECT_GT(animation->boneTransforms.size(), 0u);
    EXPECT_EQ(scene.animationSet.members.size(), 1u);
    const MaterialGroup& group = scene.soldierModel->materialGroups.at(0);
    ASSERT_EQ(group.pixelTextures().size(), 4u);
    TextureCache& textures = app->device.textureCache();
    EXPECT_EQ(group.pixelTextures()[1], textures.getTexture(DefaultTextures::specular, true));
    EXPECT_NE(group.pixelTextures()[3].view, nullptr);
    for (EntityId copy = 259; copy <= 261; ++copy)
        EXPECT_EQ(entities.component<AnimationComponent>(copy), nullptr);

    // `world` is a reference and follows the soldier as it moves; `start` is a copy and keeps the
    // old position for the comparison.
    const Matrix3x4& world = entities.component<TransformComponent>(258)->world;
    EXPECT_EQ(world.m[2][2], -0.025f);
    const float3 start = translationOf(world);
    scene.update(0.5f);
    // Half a second moves it 0.5 along z, so it walks one unit per second.
    EXPECT_FLOAT_EQ(translationOf(world).z - start.z, 0.5f);
    EXPECT_EQ(translationOf(world).x, start.x);
    EXPECT_EQ(loggedErrorsIn(run / "vantor_output.log"), std::vector<std::string>{});
}

TEST(DemoLights, SpotLightsKeepTheirRangeFalloffAndAnglesInOrder) {
    // Both angles are beyond pi: the outer one is limited to pi and the inner one to the outer.
    // The direction is normalised, and the colour is multiplied by the intensity, which is also
    // kept in w: 0.5 * 2 = 1 for green.
    const LightComponent spot = spotLight({1, 0.5f, 0}, 2, {1, 2, 3}, {0, 0, -4}, 5.0f, 6.0f);
    EXPECT_EQ(spot.range, 100.0f);
    EXPECT_EQ(spot.falloff, 2.0f);
    EXPECT_FLOAT_EQ(spot.outerAngle, std::numbers::pi_v<float>);
    EXPECT_FLOAT_EQ(spot.innerAngle, spot.outerAngle);
    EXPECT_EQ(spot.direction.z, -1.0f);
    EXPECT_EQ(spot.colour.y, 1.0f);
    EXPECT_EQ(spot.colour.w, 2.0f);
    EXPECT_EQ(spot.shadowMode, 1);

    const LightComponent point = pointLight({1, 1, 1}, 500, {120, 9, 120}, 30, false);
    EXPECT_EQ(point.lightType, LightType::Point);
    EXPECT_EQ(point.shadowMode, 0);
    EXPECT_EQ(point.colour.x, 500.0f);
}

TEST_F(DemoScenes, AnApplicationStartedAfterAnotherInTheProcessIsNotQuitByIt) {
    app->beginRun();
    app->runFrame();
    app->endRun();
    // Googletest calls TearDown again after the test, and by then it drops the second application.
    TearDown(); // the first application's window goes, posting its quit

    DemoRunOptions options;
    options.launch.headless = true;
    app = std::make_unique<VantorDemoApplication>(std::move(options));
    // TearDown cleared the registration, so the new application needs its own.
    setApplication(app.get());
    ASSERT_TRUE(app->initialize(nullptr));
    app->beginRun();
    app->runFrame();
    // Had the first application's quit stayed queued, this frame would have picked it up and
    // cleared `running`.
    EXPECT_TRUE(app->running);
    app->endRun();
}
