#include "demo/demo_scene1.h"
#include "demo/empty_scene.h"
#include "demo/vantor_demo_application.h"
#include "support/screenshot_image.h"
#include "support/test_application.h"

#include <gtest/gtest.h>

using namespace Vantor;
using namespace Vantor::Testing;

namespace {

// A headless application started in a private run folder, its scenes driven frame by frame.
struct DemoScenes : ::testing::Test {
    RunFolder run;
    WorkingDirectory cwd{run.path()};
    std::unique_ptr<VantorDemoApplication> app;

    void SetUp() override {
        setenv("XDG_DATA_HOME", run.dataHome().c_str(), 1);
        DemoRunOptions options;
        options.launch.headless = true;
        app = std::make_unique<VantorDemoApplication>(std::move(options));
        gApplication = app.get();
        ASSERT_TRUE(app->initialize(nullptr));
        ASSERT_TRUE(app->renderSystem->textOverlay.loadFont(VantorDemoApplication::fontPath));
    }
    void TearDown() override {
        app.reset();
        gApplication = nullptr;
    }

    std::vector<TextEntry> takeTexts() {
        auto texts = app->renderSystem->textOverlay.queuedTexts();
        app->renderSystem->textOverlay.drawQueuedText();
        return texts;
    }
};

} // namespace

TEST_F(DemoScenes, LoadingTextFadesFromDarkGreyToWhiteInOneSecond) {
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
    EXPECT_NEAR(texts[0].colour.x, 0.1f, 0.001f);
    EXPECT_EQ(texts[0].colour.w, 1.0f);
    EXPECT_FLOAT_EQ(texts[0].position.x, 800 * 0.5f - 50);
    EXPECT_FLOAT_EQ(texts[0].position.y, 600 * 0.5f - 14);

    for (int i = 0; i < 3; ++i)
        scene.update(0.25f);
    scene.update(0.249f);
    EXPECT_FLOAT_EQ(takeTexts().back().colour.x, 1.0f);
    scene.update(0.5f); // falling again
    EXPECT_NEAR(takeTexts().back().colour.x, 0.55f, 1e-5f);
}

TEST_F(DemoScenes, ScreenshotShowsTheLoadingTextPulsingAtTheCentre) {
    EmptyScene::loadingBlend = 0.0f;
    EmptyScene::loadingRising = true;
    EmptyScene scene(*app, 64);
    ASSERT_TRUE(scene.initialize());
    int shots = 0;
    const auto frameShot = [&](float dt) {
        scene.update(dt);
        app->device.screenshotRequested = true;
        app->renderSystem->renderFrame(scene, dt);
        return loadImage(run.screenshotFolder() /
                         ("screenshot_" + std::to_string(shots++) + ".png"));
    };
    const Image dark = frameShot(0.001f);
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
    EXPECT_GT(textArea(dark, lit(5)), 60) << "dark grey at the bottom";
    EXPECT_EQ(textArea(dark, lit(100)), 0);
    EXPECT_EQ(countPixels(bright, 0, 320, 800, 600, lit(5)), 0);
    EXPECT_EQ(loggedErrorsIn(run / "vantor_output.log"), std::vector<std::string>{});
}

TEST_F(DemoScenes, FloorRoughnessStaysWithinZeroAndOne) {
    DemoScene1 scene(*app);
    ASSERT_TRUE(scene.initialize());
    app->input.keyDownCodes[app->input.keyDownCount++] = 'K';
    for (int frame = 0; frame < 180; ++frame) {
        scene.update(1.0f / 60.0f);
        clearInput(app->input);
    }
    EXPECT_EQ(scene.floorRoughness, 1.0f);
    auto texts = takeTexts();
    EXPECT_EQ(texts[texts.size() - 2].text, "Floor Roughness: 1");

    app->input.keyUpCodes[app->input.keyUpCount++] = 'K';
    app->input.keyDownCodes[app->input.keyDownCount++] = 'J';
    for (int frame = 0; frame < 240; ++frame) {
        scene.update(1.0f / 60.0f);
        clearInput(app->input);
    }
    EXPECT_EQ(scene.floorRoughness, 0.0f);
}

TEST_F(DemoScenes, HeldLeftButtonThrowsTheBallTwiceASecondFromTheCamera) {
    DemoScene1 scene(*app);
    ASSERT_TRUE(scene.initialize());
    DemoScene1::projectileCooldown = 0.0f;
    scene.projectileEntity = scene.entityManager.createEntity();
    PhysicsComponent* ball = scene.physicsFactory.create({0, -100, 0});
    ball->body.setMass(90.0f);
    scene.entityManager.attachComponent(scene.projectileEntity, ball);

    int launches = 0;
    app->input.leftButton = Pressed;
    for (int frame = 0; frame < 60; ++frame) {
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
    EXPECT_NEAR(camera.position.y - start.y, 5.0f * camera.look.y, 1e-3f);
    auto texts = takeTexts();
    EXPECT_EQ(texts.back().text.rfind("Camera Position:  ", 0), 0u);

    scene.onResize(1024, 512);
    EXPECT_EQ(camera.aspect, 2.0f);
}
