// Golden images of a small scene drawn by the render system into the back buffer: lit geometry
// alone, and the same scene through the post-processing chain and the text overlay while the
// camera moves. Compared with tests/golden/<view>.png.

#include "assets/model.h"
#include "assets/procedural_models.h"
#include "cameras/first_person_camera.h"
#include "entities/component_factory.h"
#include "graphics/graphics_device.h"
#include "graphics/settings.h"
#include "graphics/texture_cache.h"
#include "renderer/material_programs.h"
#include "renderer/render_system.h"
#include "scenes/bounds.h"
#include "support/device_application.h"
#include "support/golden_image.h"
#include "support/gpu_support.h"
#include "support/no_content_scene.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <numbers>

namespace Vantor::Testing {
namespace {

using StaticModel = BasicModel<Pos1Norm1Tex1Tan1_Vertex>;

// The application's window and the image built from the back buffer share this size, so the two
// cannot drift apart. The golden images depend on it too.
constexpr int32_t width = 160;
constexpr int32_t height = 120;
// A fixed step in place of measured time makes effects that depend on elapsed time repeatable.
constexpr float frameTime = 1.0f / 60.0f;

// Rows of material constants: diffuse tint, specular colour with roughness, emission.
struct Material {
    float4 tint{1, 1, 1, 1};
    float4 specular{0.04f, 0.04f, 0.04f, 0.5f};
    float4 emission{0, 0, 0, 0};
};

// SetUp starts the device, then builds programs and the scene; each test creates its own
// RenderSystem, aims the camera with look(), renders, and compares what backBuffer() reads. The
// system is local to the test, so it is gone before TearDown checks for GL errors.
class GoldenRendererScene : public ::testing::Test {
protected:
    GoldenRendererScene() : application(width, height) {}

    void SetUp() override {
        // A failed start leaves SetUp at once with programs still null, and GoogleTest then skips
        // the test body but still runs TearDown.
        ASSERT_TRUE(application.start());
        programs = std::make_unique<MaterialPrograms>(device());
        camera.setProjection(std::numbers::pi_v<float> / 4, float(width), float(height), 0.1f,
                             100.0f);
        scene.cameras.push_back(&camera);
        buildScene();
    }

    void TearDown() override {
        // The context may be null here when the start failed.
        if (device().context.immediateContext)
            expectNoGlError(device().context.immediateContext.get());
        EXPECT_EQ(application.loggedErrors(), std::vector<std::string>{});
    }

    GraphicsDevice& device() { return application.device; }
    TextureCache& textures() { return device().textureCache(); }
    // The callers pass true for sRGB with colour textures and false with normal maps, whose values
    // are data and must not be converted.
    TextureBinding file(const char* name, bool sRGB) {
        return textures().getTexture(widenBytes(std::string("Assets/Textures/") + name + ".dds"),
                                     sRGB);
    }

    // The shape function creates the material groups, so it has to run before the loop that fills
    // them in. Each group gets the same programs, constants and textures. The textures are given
    // in the order diffuse, specular, roughness and, for the normal-mapped programs, normal.
    StaticModel& model(void (*shape)(GraphicsDevice&, StaticModel&),
                       const std::vector<const PassProgram*>& list, const Material& material,
                       std::vector<TextureBinding> pixelTextures) {
        // Held by unique_ptr, the model keeps its address as more are added; the reference
        // returned here and the pointers in the render components rely on that.
        StaticModel& made = *models.emplace_back(std::make_unique<StaticModel>());
        shape(device(), made);
        for (MaterialGroup& group : made.materialGroups) {
            group.setPrograms(list);
            group.materialConstants[0] = material.tint;
            group.materialConstants[1] = material.specular;
            group.materialConstants[2] = material.emission;
            group.pixelTextures() = pixelTextures;
            // A list that begins with the back-face forward program marks the group as not
            // deferred. The list must not be empty, since front() needs an element.
            group.deferred = list.front() != &programs->forwardBackFaces;
        }
        made.rebuildKeys();
        return made;
    }

    // Makes one entity with a transform, a render and a bounding component. The entity manager is
    // handed pointers to elements of the fixture's deques, whose addresses stay valid when
    // emplace_back adds more; in a vector, growth would move them.
    void place(StaticModel& model, float3 position, float3 rotation = {},
               float3 scale = {1, 1, 1}) {
        const EntityId id = scene.entityManager.createEntity();
        TransformComponent& transform = transforms.emplace_back();
        transform.world = composeTransform(position, rotation, scale);
        RenderComponent& render = renders.emplace_back();
        render.renderable = &model;
        render.passMask = 1;
        // Measured from the model's own vertices, before position, rotation and scale are applied.
        BoundingComponent& bound = bounds.emplace_back(boundsFromModel(
            model.vertices.data(), model.vertices.size(), sizeof(StaticModel::Vertex)));
        scene.entityManager.attachComponent(id, &transform);
        scene.entityManager.attachComponent(id, &render);
        scene.entityManager.attachComponent(id, &bound);
    }

    // One set of fields serves the three types, and callers pass an empty value where a type has
    // no use for one: the point light has no direction, the directional light no position and a
    // range of 0. The cone angles are in radians, about 34 and 17 degrees.
    void addLight(int32_t type, float3 position, float3 direction, float4 colour, float range) {
        LightComponent& light = lights.emplace_back();
        light.lightType = type;
        light.position = position;
        light.direction = direction;
        light.colour = colour;
        light.range = range;
        light.falloff = 2.0f;
        light.outerAngle = 0.6f;
        light.innerAngle = 0.3f;
        scene.entityManager.attachComponent(scene.entityManager.createEntity(), &light);
    }

    // A stone floor; a white box, a normal-mapped cement sphere and a rough gold one; a red
    // glass box in front; a glowing green column. A blue point light, a white spot light from
    // above and a dim warm directional light.
    void buildScene() {
        const TextureBinding specular = textures().getTexture(DefaultTextures::specular, true);
        const TextureBinding roughness = textures().getTexture(DefaultTextures::roughness, false);
        const TextureBinding flatNormal = textures().getTexture(DefaultTextures::normal, false);
        const std::vector<const PassProgram*> plain{&programs->gBuffer};
        // Models drawn with this list bring a normal map as their fourth texture; the column,
        // which has no relief, passes the flat one.
        const std::vector<const PassProgram*> normalMapped{&programs->normalMapGBuffer};

        StaticModel& floor =
            model([](GraphicsDevice& d, StaticModel& m) { createBox(d, m, 12, 0.5f, 12); },
                  normalMapped, {},
                  {file("stonewall2_diffuse", true), specular, roughness,
                   file("stonewall2_normal", false)});
        // model() fills rows 0 to 2; these four rows form a matrix that scales the first two
        // coordinates by 4, so the stone texture repeats across the large floor instead of being
        // stretched.
        for (MaterialGroup& group : floor.materialGroups) {
            group.materialConstants[3] = {4, 0, 0, 0};
            group.materialConstants[4] = {0, 4, 0, 0};
            group.materialConstants[5] = {0, 0, 1, 0};
            group.materialConstants[6] = {0, 0, 0, 1};
        }
        // Half the box's height of 0.5, which puts the floor's top at y = 0. The other boxes stand
        // on it in the same way, with y at half their height, such as 0.75 for 1.5.
        place(floor, {0, -0.25f, 0});

        StaticModel& box =
            model([](GraphicsDevice& d, StaticModel& m) { createBox(d, m, 1.5f, 1.5f, 1.5f); },
                  plain, {}, {file("white", true), specular, roughness});
        place(box, {-1.8f, 0.75f, 0.5f}, {0, 0.5f, 0});

        StaticModel& cement = model(
            createSphere, normalMapped, {},
            {file("cement_diffuse", true), specular, roughness, file("cement_normal", false)});
        // For both spheres y equals the scale, so a sphere of radius 1 shrunk to 0.8 touches the
        // floor.
        place(cement, {0.3f, 0.8f, 1.2f}, {}, {0.8f, 0.8f, 0.8f});

        // The black tint leaves no diffuse colour, so the gold comes from the specular part. The
        // textures below repeat the colour and roughness given here.
        const Material gold{{0, 0, 0, 1}, {1, 0.77f, 0.34f, 0.3f}, {}};
        StaticModel& metal = model(createSphere, plain, gold,
                                   {textures().getColorTexture(0, 0, 0),
                                    textures().getLinearColorTexture(1, 0.77f, 0.34f),
                                    textures().getGreyTexture(0.3f)});
        place(metal, {2.2f, 0.6f, 0.2f}, {}, {0.6f, 0.6f, 0.6f});

        const Material glass{{1, 1, 1, 0.75f}, {0.03f, 0.03f, 0.03f, 0.9f}, {}};
        // Back faces come before front faces so that the far sides of the box are blended first
        // and the near sides over them. The order also matters to model(), which looks at the
        // first program to keep the box out of the deferred path.
        StaticModel& red =
            model([](GraphicsDevice& d, StaticModel& m) { createBox(d, m, 1, 1, 1); },
                  {&programs->forwardBackFaces, &programs->forwardFrontFaces}, glass,
                  {textures().getSolidColorTexture(255, 0, 0, 91, true), specular, roughness});
        place(red, {-0.6f, 0.5f, -1.6f}, {0, 0.3f, 0});

        const Material glowing{{1, 1, 1, 1}, {0.04f, 0.04f, 0.04f, 0.8f}, {3, 3, 3, 1}};
        StaticModel& column =
            model([](GraphicsDevice& d, StaticModel& m) { createBox(d, m, 0.4f, 2.5f, 0.4f); },
                  normalMapped, glowing, {file("green", true), specular, roughness, flatNormal});
        place(column, {1.2f, 1.25f, 2.8f});

        addLight(LightType::Point, {1.5f, 1.5f, -1}, {}, {2, 4, 12, 12}, 6);
        // Points straight down from y = 4, close to the white box at x = -1.8, z = 0.5.
        addLight(LightType::Spot, {-1.5f, 4, 0.5f}, {0, -1, 0}, {20, 20, 20, 20}, 10);
        addLight(LightType::Directional, {}, {0.5f, -0.6f, 0.6f}, {0.6f, 0.5f, 0.4f, 0.6f}, 0);
    }

    // The camera is updated last, once position and orientation are both set. Up is +y, so the eye
    // must not be directly above or below the target.
    void look(float3 eye, float3 target) {
        camera.setPosition(eye.x, eye.y, eye.z);
        camera.lookAt(eye, target, {0, 1, 0});
        camera.update();
    }

    // Has to follow renderFrame, since it reads what the last frame left in the back buffer.
    // GetResource hands over a reference that the ComPtr releases.
    RgbImage backBuffer() {
        ComPtr<ID3D11Resource> resource;
        device().backBufferView->GetResource(resource.put());
        const std::vector<uint8_t> rgba =
            readTexture(device().device.get(), device().context.immediateContext.get(),
                        static_cast<ID3D11Texture2D*>(resource.get()));
        RgbImage image{width, height, {}};
        // Copies three bytes of every four, dropping alpha, because the golden images are stored
        // as RGB.
        for (size_t i = 0; i + 3 < rgba.size(); i += 4)
            image.pixels.insert(image.pixels.end(), rgba.begin() + i, rgba.begin() + i + 3);
        return image;
    }

    // Declared first so that it is destroyed last: the programs, models and textures below hold
    // resources of its device.
    DeviceTestApplication application;
    std::unique_ptr<MaterialPrograms> programs;
    FirstPersonCamera camera;
    NoContentScene scene;
    std::deque<std::unique_ptr<StaticModel>> models;
    std::deque<TransformComponent> transforms;
    std::deque<RenderComponent> renders;
    std::deque<BoundingComponent> bounds;
    std::deque<LightComponent> lights;
};

TEST_F(GoldenRendererScene, LightingWithoutPostProcessing) {
    Settings& settings = application.settings;
    // Switched off before the render system is built from these settings.
    settings.enableMotionBlur = settings.enableToneMapping = settings.enableAntialiasing = false;
    RenderSystem system(device(), settings);
    look({0, 4, -7}, {0, 0.5f, 0.5f});
    system.renderFrame(scene, frameTime);
    EXPECT_TRUE(matchesGolden("renderer_lighting", backBuffer()));
}

// Motion blur from the camera's turn in the last frame, tone mapping adapting its exposure over
// the frames, FXAA on the edges, and the text overlay over the result.
TEST_F(GoldenRendererScene, PostChainAndTextOverAMovingCamera) {
    RenderSystem system(device(), application.settings);
    ASSERT_TRUE(system.textOverlay.loadFont("Assets/Fonts/open_sans/open_sans_14.spritefont"));
    // The camera's x goes through -1, -0.7, -0.4 and -0.1 while the target stays put, so the view
    // turns between frames. The comparison sees the fourth frame, whose text is "Golden 3".
    for (int frame = 0; frame < 4; ++frame) {
        look({0.3f * float(frame) - 1, 4, -7}, {0, 0.5f, 0.5f});
        system.textOverlay.queueText({"Golden " + std::to_string(frame), {4, 4}, {1, 1, 0, 1}});
        system.renderFrame(scene, frameTime);
    }
    EXPECT_TRUE(matchesGolden("renderer_post_chain", backBuffer()));
}

} // namespace
} // namespace Vantor::Testing
