/*
 * Fills a demo scene with its models, materials, entities, colliders, lights and reflection
 * probes. buildDemoContent runs a short-lived builder whose steps share one pattern: make or copy
 * a model, give its groups a material, wrap it in a render component, place it as an entity and,
 * where it should collide, hang a collider on the entity's body. The scene's containers and
 * factories hold the results, so nothing depends on the builder afterwards. The soldier is the
 * exception: a loader thread fills that model while the rest is being built, and soldierLoaded
 * signals its end.
 */
#include "demo/demo_content.h"

#include "assets/model_import.h"
#include "assets/procedural_models.h"
#include "graphics/graphics_device.h"
#include "graphics/texture_cache.h"
#include "renderer/environment_probes.h"
#include "scenes/bounds.h"
#include "simulation/math_functions.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

using namespace Vantor;

namespace {

constexpr float pi = std::numbers::pi_v<float>;
constexpr float poundsToKilograms = 0.453592f;
constexpr float degreesToRadians = 0.017453292f;

constexpr float3 noRotation{0, 0, 0};
constexpr float3 unitScale{1, 1, 1};

using TextureList = std::vector<TextureBinding>;
using ProgramList = std::vector<const PassProgram*>;

// How a rigid body starts; a mass of 0 leaves the body static.
struct BodySetUp {
    float mass = 0.0f;
    float3 acceleration{0, -9.8f, 0};
    // Linear damping in x, angular in y. An empty optional here or below makes createBody leave
    // that property of the new body untouched.
    std::optional<float2> damping = float2{0.9f, 0.6f};
    std::optional<Quaternion> orientation;
    std::optional<float3> inertiaDiagonal;
};

// Takes full edge lengths, not the half sizes the colliders use. For 20 kg and a unit box each
// entry is 20 * (1 + 1) / 12 = 3.33.
float3 solidBoxInertia(float mass, float3 size) {
    return {mass * (size.y * size.y + size.z * size.z) / 12.0f,
            mass * (size.x * size.x + size.z * size.z) / 12.0f,
            mass * (size.x * size.x + size.y * size.y) / 12.0f};
}

// Takes pounds, unlike boxBody, which takes kilograms. The inertia is that of a solid ball, 2/5 *
// m * r * r, with a radius of 1: 200 pounds are 90.7 kg and give 36.3 on each axis.
BodySetUp sphereBody(float pounds) {
    const float mass = pounds * poundsToKilograms;
    BodySetUp setUp;
    setUp.mass = mass;
    setUp.inertiaDiagonal = float3{0.4f * mass, 0.4f * mass, 0.4f * mass};
    return setUp;
}

BodySetUp boxBody(float mass, float3 size) {
    BodySetUp setUp;
    setUp.mass = mass;
    setUp.inertiaDiagonal = solidBoxInertia(mass, size);
    return setUp;
}

// The factors nearer to 1 replace boxBody's defaults of 0.9 and 0.6; mass and inertia stay those
// of an ordinary box.
BodySetUp heavyBoxBody(float mass, float3 size) {
    BodySetUp setUp = boxBody(mass, size);
    setUp.damping = float2{0.95f, 0.8f};
    return setUp;
}

BodySetUp characterBody() {
    const float mass = 180.0f * poundsToKilograms;
    BodySetUp setUp;
    setUp.mass = mass;
    // These are the moments of a solid upright cylinder of radius 0.5 and height 2: (3 * 0.25 + 4)
    // / 12 = 4.75 / 12 across it and 0.25 / 2 = 1 / 8 about its axis, each times the mass.
    setUp.inertiaDiagonal = float3{mass * 4.75f / 12.0f, mass / 8.0f, mass * 4.75f / 12.0f};
    return setUp;
}

// Walls keep the inertia of a heavy box of their size; structures get none.
BodySetUp staticBody(std::optional<float3> wallSize = std::nullopt) {
    // The mass stays 0, which marks the body static, and the acceleration is cleared so that no
    // gravity is left on it. The 1000 below enters only the inertia, never the mass.
    BodySetUp setUp;
    setUp.acceleration = {0, 0, 0};
    setUp.damping = std::nullopt;
    if (wallSize)
        setUp.inertiaDiagonal = solidBoxInertia(1000.0f, *wallSize);
    return setUp;
}

// A quaternion holds the half angle: a turn of pi / 4 gives y = sin(pi / 8) = 0.383 and w = cos(pi
// / 8) = 0.924. Give it the same angle as the y rotation of the entity's transform, so that body
// and picture agree.
Quaternion aboutUp(float angle) {
    return {0, std::sin(angle * 0.5f), 0, std::cos(angle * 0.5f)};
}

Matrix3x3 diagonal(float3 d) {
    return {{{d.x, 0, 0}, {0, d.y, 0}, {0, 0, d.z}}};
}

// Position at creation, acceleration, mass, damping, orientation, inertia, asleep.
PhysicsComponent* createBody(PhysicsFactory& factory, float3 position, const BodySetUp& setUp) {
    // A factory that yields no component makes this return null, and place() and the collider
    // helpers pass that on instead of failing.
    PhysicsComponent* physics = factory.create(position);
    if (!physics)
        return nullptr;
    RigidBody& body = physics->body;
    body.acceleration = setUp.acceleration;
    body.setMass(setUp.mass);
    if (setUp.damping) {
        body.linearDamping = setUp.damping->x;
        body.angularDamping = setUp.damping->y;
    }
    if (setUp.orientation)
        body.setOrientation(*setUp.orientation);
    if (setUp.inertiaDiagonal)
        body.setInertiaTensor(diagonal(*setUp.inertiaDiagonal));
    // Comes after mass, orientation and inertia, so that what is derived here rests on their final
    // values.
    body.calculateDerivedData();
    body.setAwake(false);
    return physics;
}

// Where an entity's transform puts it.
struct Placement {
    float3 position;
    float3 rotation = noRotation;
    float3 scale = unitScale;
};

// What place() hands back for adding a collider. physics is null when no set-up was given or the
// factory yielded none; the pointer does not own the component.
struct Placed {
    EntityId entity = 0;
    PhysicsComponent* physics = nullptr;
};

// One pass over a scene, used through build(). It keeps references into the scene and its device,
// so both must outlive it; the models it makes belong to scene.models and are handled here by raw
// pointer.
class ContentBuilder {
public:
    explicit ContentBuilder(DemoScene1& scene)
        : scene(scene), device(scene.device()), textures(device.textureCache()),
          programs(scene.materialPrograms), records(scene.materialRecords) {}

    // The sphere template has to be ready first, because the balls and the material samples are
    // copies of it. It is never placed itself. The texture order in this list holds for the
    // materials below too: diffuse, specular, roughness, then a normal map for the programs that
    // use one.
    void build() {
        sphereTemplate = sphereModel();
        setMaterial(*sphereTemplate, {&programs.normalMapGBuffer}, records[1],
                    {defaultDiffuse(), defaultSpecular(), defaultRoughness(), defaultNormal()});
        buildBallsAndArena();
        buildStructures();
        // The model joins scene.models on this thread before the loader starts. Later steps may
        // make that vector grow, but this moves only the owning pointers, so the address given to
        // the loader stays good.
        startSoldierLoader(scene, addModel(std::make_unique<SoldierModel>()));
        buildClosedRoom();
        buildMaterialSamples();
        buildTranslucentBoxes();
        buildStackedBoxes();
        buildGallery();
        buildSky();
        buildLights();
        buildHalfSpaces();
        buildProbes();
    }

private:
    // Models -------------------------------------------------------------------------------

    template <typename M> M* addModel(std::unique_ptr<M> model) {
        // Taken before the move, which leaves the unique_ptr empty.
        M* raw = model.get();
        scene.models.push_back(std::move(model));
        return raw;
    }

    // Width, height and depth are full lengths; the matching addBoxCollider call needs half of
    // each.
    StaticModel* boxModel(float width, float height, float depth) {
        auto model = std::make_unique<StaticModel>();
        createBox(device, *model, width, height, depth);
        return addModel(std::move(model));
    }

    StaticModel* sphereModel() {
        auto model = std::make_unique<StaticModel>();
        createSphere(device, *model);
        return addModel(std::move(model));
    }

    // Used to vary a material without building the geometry again: the caller changes slots or
    // programs on the copy, and whatever it does not change comes from the source, tiling and the
    // deferred flag included.
    StaticModel* copyOf(const StaticModel& source) {
        return addModel(std::make_unique<StaticModel>(source));
    }

    StaticModel* importedModel(const std::string& path) {
        auto model = std::make_unique<StaticModel>();
        loadModel(*model, device, path);
        return addModel(std::move(model));
    }

    // Textures -----------------------------------------------------------------------------

    TextureBinding file(const std::string& baseName, bool sRGB) {
        // Callers give the bare name: "cement_diffuse" becomes the texture folder, the name and
        // ".dds".
        return textures.getTexture(widenBytes(DemoScene1::textureFolder + baseName + ".dds"), sRGB);
    }
    TextureBinding diffuse(const std::string& baseName) { return file(baseName, true); }
    // Normals are read as plain numbers. Decoding them as sRGB, as the colour textures are, would
    // bend the vectors.
    TextureBinding normal(const std::string& baseName) { return file(baseName, false); }
    TextureBinding defaultDiffuse() { return textures.getTexture(DefaultTextures::diffuse, true); }
    TextureBinding defaultSpecular() {
        return textures.getTexture(DefaultTextures::specular, true);
    }
    TextureBinding defaultRoughness() {
        return textures.getTexture(DefaultTextures::roughness, false);
    }
    TextureBinding defaultNormal() { return textures.getTexture(DefaultTextures::normal, false); }

    // Materials ----------------------------------------------------------------------------

    static void setRecord(MaterialGroup& group, const MaterialRecord& record) {
        // Overwrites the leading rows of the group's constants with the whole record, so the
        // constants must have at least as many rows as the record.
        std::copy(record.begin(), record.end(), group.materialConstants.begin());
    }

    // Every group casts a shadow; an alpha-clipped one casts it through its texture's holes.
    const PassProgram* shadowProgramFor(const ProgramList& list) const {
        // Recognises the alpha-clipped program by its address, so the list must point at the
        // scene's own programs and not at copies of them.
        const bool clipped =
            std::find(list.begin(), list.end(), &programs.alphaClipGBuffer) != list.end();
        return clipped ? &programs.alphaClipShadow : &programs.shadow;
    }

    // Programs, shadow program, material rows and the whole pixel texture list of every group.
    void setMaterial(StaticModel& model, const ProgramList& list, const MaterialRecord& record,
                     const TextureList& pixelTextures) const {
        for (MaterialGroup& group : model.materialGroups) {
            group.setPrograms(list);
            group.shadowProgram = shadowProgramFor(list);
            setRecord(group, record);
            group.pixelTextures() = pixelTextures;
        }
        // The helpers that change programs, textures or the deferred flag all finish with
        // rebuildKeys(), once the last group is done. Code that edits a group directly has to do
        // the same; setTiling changes only constants and does not.
        model.rebuildKeys();
    }

    // Programs, shadow program and material rows; the texture lists stay as they are.
    void setProgramsAndRecord(StaticModel& model, const ProgramList& list,
                              const MaterialRecord& record) const {
        for (MaterialGroup& group : model.materialGroups) {
            group.setPrograms(list);
            group.shadowProgram = shadowProgramFor(list);
            setRecord(group, record);
        }
        model.rebuildKeys();
    }

    // Replaces one pixel texture in every group whose list reaches that slot.
    static void replaceSlot(StaticModel& model, size_t slot, TextureBinding texture) {
        for (MaterialGroup& group : model.materialGroups) {
            // Shorter lists are passed over without a word: a material with three textures has no
            // slot 3, so giving it a normal map this way changes nothing.
            if (group.pixelTextures().size() > slot)
                group.pixelTextures()[slot] = texture;
        }
        model.rebuildKeys();
    }

    static void setTiling(StaticModel& model, float sx, float sy, float sz) {
        for (MaterialGroup& group : model.materialGroups) {
            // Rows 3 to 6 form a 4 x 4 scale matrix for the texture coordinates. With 20, 120, 1
            // the first coordinate is multiplied by 20 and the second by 120; 1, 1, 1 is the
            // identity.
            group.materialConstants[3] = {sx, 0, 0, 0};
            group.materialConstants[4] = {0, sy, 0, 0};
            group.materialConstants[5] = {0, 0, sz, 0};
            group.materialConstants[6] = {0, 0, 0, 1};
        }
    }

    // Takes the groups out of the deferred path, so their programs must be forward ones. Copies
    // made afterwards inherit the flag.
    static void makeTransparent(StaticModel& model) {
        for (MaterialGroup& group : model.materialGroups)
            group.deferred = false;
        model.rebuildKeys();
    }

    // Entities -----------------------------------------------------------------------------

    RenderComponent* render(StaticModel* model, uint32_t passMask) {
        return scene.renderFactory.create(model, passMask);
    }

    // Measured over the model's own vertices, before any placement, so the model must already have
    // its geometry. The stride steps over the other members of each vertex.
    BoundingComponent* bounds(const StaticModel& model) {
        return scene.boundingFactory.create(boundsFromModel(
            model.vertices.data(), model.vertices.size(), sizeof(StaticModel::Vertex)));
    }

    PhysicsComponent* body(float3 position, const BodySetUp& setUp) {
        return createBody(scene.physicsFactory, position, setUp);
    }

    // A new entity with, in this order, the render component, a transform of the placement,
    // the bounds and a body at the placement's position when a set-up is given.
    Placed place(RenderComponent* renderComponent, BoundingComponent* boundsComponent,
                 const Placement& at, const BodySetUp* setUp = nullptr) {
        Placed placed{scene.entityManager.createEntity()};
        EntityManager& entities = scene.entityManager;
        entities.attachComponent(placed.entity, renderComponent);
        entities.attachComponent(placed.entity,
                                 scene.transformFactory.create(at.position, at.rotation, at.scale));
        entities.attachComponent(placed.entity, boundsComponent);
        if (setUp) {
            // The body receives the position only. A rotation in the placement does not reach it;
            // a body that should be turned needs the same turn in its set-up's orientation.
            placed.physics = body(at.position, *setUp);
            entities.attachComponent(placed.entity, placed.physics);
        }
        return placed;
    }

    // Measures new bounds at every call. To let many entities share one bounding component, call
    // the other overload with it, as the stacked boxes do.
    Placed place(RenderComponent* renderComponent, const StaticModel& model, const Placement& at,
                 const BodySetUp* setUp = nullptr) {
        return place(renderComponent, bounds(model), at, setUp);
    }

    // Sets no radius, so the sphere keeps CollisionSphere's default. The collider points at the
    // body inside the physics component, which therefore must stay at its address for as long as
    // the collision world is used. An entity without a body gets no collider.
    void addSphereCollider(const Placed& placed) {
        if (!placed.physics)
            return;
        CollisionSphere sphere;
        sphere.body = &placed.physics->body;
        scene.collisionWorld.sphereColliders.push_back(sphere);
    }

    void addBoxCollider(const Placed& placed, float3 halfSize, float3 offset = {}) {
        if (!placed.physics)
            return;
        CollisionBox box;
        box.body = &placed.physics->body;
        // The offset moves the box away from the body's origin; without one the box is centred on
        // it. As with spheres, the collider keeps a pointer to the body.
        box.offset = Matrix3x4::translation(offset.x, offset.y, offset.z);
        box.halfSize = halfSize;
        scene.collisionWorld.boxColliders.push_back(box);
    }

    // Content ------------------------------------------------------------------------------

    void buildBallsAndArena() {
        // The cement ball replaces only diffuse and normal, so specular and roughness stay the
        // template's. The projectile is copied from it in turn, so it keeps the cement normal map
        // under a white colour, and both balls share one 200 pound set-up.
        StaticModel* cementBall = copyOf(*sphereTemplate);
        replaceSlot(*cementBall, 0, diffuse("cement_diffuse"));
        replaceSlot(*cementBall, 3, normal("cement_normal"));
        const BodySetUp ball = sphereBody(200);
        addSphereCollider(
            place(render(cementBall, PassMask::cameraViews), *cementBall, {{0, 0, -20}}, &ball));

        StaticModel* projectileBall = copyOf(*cementBall);
        replaceSlot(*projectileBall, 0, diffuse("white"));
        const Placed projectile = place(render(projectileBall, PassMask::cameraViews),
                                        *projectileBall, {{-15, 0, 0}}, &ball);
        // The scene remembers this entity so that it can find the ball again among all the others.
        scene.projectileEntity = projectile.entity;
        addSphereCollider(projectile);

        buildArenaWalls();

        StaticModel* blackBox = boxModel(2, 2, 2);
        setMaterial(*blackBox, {&programs.gBuffer}, records[2],
                    {textures.getSolidColorTexture(0, 0, 0, 255, true),
                     textures.getSolidColorTexture(255, 255, 255, 255, true),
                     textures.getSolidColorTexture(25, 25, 25, 255, false)});
        BodySetUp blackBody = boxBody(100 * poundsToKilograms, {2, 2, 2});
        // Repeats the pi / 4 turn of the placement below, because place() passes no rotation to
        // the body. Without it the collider would stay square to the axes while the box is drawn
        // turned.
        blackBody.orientation = aboutUp(pi / 4);
        addBoxCollider(place(render(blackBox, PassMask::cameraViews), *blackBox,
                             {{5, 0, -15}, {0, pi / 4, 0}}, &blackBody),
                       {1, 1, 1});

        // Copied for its geometry only. setMaterial replaces the programs and the whole texture
        // list, and with the alpha-clipped program it also picks the shadow program that lets
        // light through the holes.
        StaticModel* fenceBox = copyOf(*blackBox);
        setMaterial(*fenceBox, {&programs.alphaClipGBuffer}, records[1],
                    {diffuse("wirefence_diffuse"), defaultSpecular(), defaultRoughness()});
        BodySetUp fenceBody = boxBody(30 * poundsToKilograms, {2, 2, 2});
        fenceBody.orientation = aboutUp(45 * degreesToRadians);
        addBoxCollider(place(render(fenceBox, PassMask::cameraViews), *fenceBox,
                             {{60, 0.02f, -35}, {0, pi / 4, 0}}, &fenceBody),
                       {1, 1, 1});

        StaticModel* mirror = copyOf(*sphereTemplate);
        setMaterial(*mirror, {&programs.gBuffer}, records[2],
                    {textures.getColorTexture(0, 0, 0), textures.getWhiteTexture(),
                     textures.getGreyTexture(0.1f)});
        const BodySetUp mirrorBody = sphereBody(150);
        addSphereCollider(
            place(render(mirror, PassMask::cameraViews), *mirror, {{0, 15, 15}}, &mirrorBody));

        // Ten units high and centred at y = -6, so its top face lies at y = -1. It gets no body:
        // collisions with it come from the half-spaces, which repeat this height and the edges at
        // 300 / 2 = 150 and must change along with it.
        StaticModel* floor = boxModel(300, 10, 300);
        setMaterial(*floor, {&programs.normalMapGBuffer}, records[floorRecord],
                    {diffuse("linotoil_diffuse"), defaultSpecular(),
                     textures.getGreyTexture(scene.floorRoughness), normal("linotoil_normal")});
        setTiling(*floor, 300, 300, 1);
        scene.floorModel = floor;
        place(render(floor, PassMask::allProbes), *floor, {{0, -6, 0}});
    }

    void buildArenaWalls() {
        StaticModel* wall = boxModel(100, 5, 5);
        setMaterial(*wall, {&programs.normalMapGBuffer}, records[0],
                    {diffuse("stonewall2_diffuse"), defaultSpecular(), defaultRoughness(),
                     normal("stonewall2_normal")});
        setTiling(*wall, 250, 5, 1);
        // One render component serves all four walls; only their transforms and bodies differ.
        RenderComponent* shared = render(wall, PassMask::localProbes);
        const BodySetUp fixed = staticBody(float3{100, 5, 5});
        // The bodies have no orientation, so the half sizes are given along the world axes. The
        // two walls at x = -50 and 50 are drawn with a quarter turn, which puts their length along
        // z: {2.5, 2.5, 50} instead of {50, 2.5, 2.5}.
        const struct {
            Placement at;
            float3 halfSize;
        } walls[] = {{{{0, 1, -50}}, {50, 2.5f, 2.5f}},
                     {{{0, 1, 50}}, {50, 2.5f, 2.5f}},
                     {{{-50, 1, 0}, {0, pi / 2, 0}}, {2.5f, 2.5f, 50}},
                     {{{50, 1, 0}, {0, 3 * pi / 2, 0}}, {2.5f, 2.5f, 50}}};
        for (const auto& w : walls)
            addBoxCollider(place(shared, *wall, w.at, &fixed), w.halfSize);
    }

    void buildStructures() {
        StaticModel* block = importedModel("Assets/Models/blockstructure.dae");
        // Keeps the texture lists that came with the import, which is why single slots are
        // replaced afterwards and setMaterial is not used.
        setProgramsAndRecord(*block, {&programs.normalMapGBuffer}, records[1]);
        replaceSlot(*block, 0, diffuse("stonewall2_diffuse"));
        replaceSlot(*block, 3, normal("stonewall2_normal"));
        setTiling(*block, 20, 20, 1);
        RenderComponent* blockRender = render(block, PassMask::localProbes);
        const BodySetUp fixed = staticBody();
        place(blockRender, *block, {{0, 3, -35}}, &fixed);
        place(blockRender, *block, {{40, 3, 35}, {0, pi / 2, 0}}, &fixed);

        StaticModel* grid = importedModel("Assets/Models/grid_structure.dae");
        setProgramsAndRecord(*grid, {&programs.normalMapGBuffer}, records[1]);
        replaceSlot(*grid, 0, diffuse("blue"));
        replaceSlot(*grid, 3, defaultNormal());
        setTiling(*grid, 20, 120, 1);
        RenderComponent* gridRender = render(grid, PassMask::localProbes);
        // Half sizes again follow the world axes, because the body is not turned: the grid is
        // drawn with a quarter turn about y and is thin along x. The scale of -1 mirrors it in z.
        addBoxCollider(
            place(gridRender, *grid, {{-50, 3.5f, 40}, {0, pi / 2, 0}, {1, 1, -1}}, &fixed),
            {0.125f, 13.5f, 8});
        // The flat grid reaches from its position towards smaller z only, so its box is moved by
        // half its length: 46.5 - 6.75 = 39.75 is the centre, and it covers z = 33 to 46.5.
        addBoxCollider(placeFlatGrid(gridRender, *grid, fixed), {8, 0.125f, 6.75f}, {0, 0, -6.75f});

        StaticModel* swat = importedModel("Assets/Models/swat_mesh.obj");
        setProgramsAndRecord(*swat, {&programs.normalMapGBuffer}, records[1]);
        const BodySetUp character = characterBody();
        place(render(swat, PassMask::cameraViews), *swat,
              {{2, -1, -20}, {0, pi, 0}, {0.045f, 0.045f, 0.045f}}, &character);
    }

    // The grid laid flat: turned about +x first, mirrored in z, then moved into place.
    Placed placeFlatGrid(RenderComponent* gridRender, const StaticModel& grid,
                         const BodySetUp& setUp) {
        const float3 position{-43, 15.5f, 46.5f};
        Matrix3x4 mirror;
        mirror.m[2][2] = -1;
        // With column vectors the rightmost factor acts first. The quarter turn lays the model's y
        // axis along z, the mirror flips it to -z, and the translation comes last so that it is
        // not mirrored itself.
        const Matrix3x4 world = Matrix3x4::translation(position.x, position.y, position.z) *
                                mirror * composeTransform({}, {pi / 2, 0, 0}, unitScale);
        Placed placed{scene.entityManager.createEntity()};
        EntityManager& entities = scene.entityManager;
        entities.attachComponent(placed.entity, gridRender);
        // Created without a placement, because the finished matrix is written into world directly.
        // Otherwise the steps and their order are those of place().
        TransformComponent* transform = scene.transformFactory.create();
        if (transform)
            transform->world = world;
        entities.attachComponent(placed.entity, transform);
        entities.attachComponent(placed.entity, bounds(grid));
        placed.physics = body(position, setUp);
        entities.attachComponent(placed.entity, placed.physics);
        return placed;
    }

    void buildClosedRoom() {
        const MaterialRecord roomFloorRecord{float4{0.5f, 0.5f, 0.5f, 1},
                                             float4{0.5f, 0.5f, 0.5f, 0.1f}, float4{0, 0, 0, 0}};
        const MaterialRecord wallRecord{float4{0.8f, 0.8f, 0.8f, 1}, float4{0.2f, 0.2f, 0.2f, 0.3f},
                                        float4{0, 0, 0, 0}};
        const ProgramList normalMapped{&programs.normalMapGBuffer};
        const TextureBinding grey = textures.getGreyTexture(0.2f);
        const TextureBinding linoNormal = normal("linotoil_normal");

        // The same slab is floor and ceiling. Being 1 thick and centred at y = -1 and y = 9, it
        // leaves the room open from -0.5 to 8.5.
        StaticModel* roomFloor = boxModel(30, 1, 30);
        setMaterial(*roomFloor, normalMapped, roomFloorRecord,
                    {defaultDiffuse(), defaultSpecular(), grey, linoNormal});
        place(render(roomFloor, PassMask::localProbes), *roomFloor, {{120, -1, 120}});
        place(render(roomFloor, PassMask::localProbes), *roomFloor, {{120, 9, 120}});

        StaticModel* greenWall = boxModel(30, 10, 1);
        setMaterial(*greenWall, normalMapped, wallRecord,
                    {diffuse("green"), defaultSpecular(), grey, linoNormal});
        // The wall is 1 thick, so its centre lies half a unit outside the 30 x 30 floor: 135.5 -
        // 0.5 = 135 = 120 + 15. The other three walls follow the same rule.
        place(render(greenWall, PassMask::localProbes), *greenWall, {{120, 4, 135.5f}});
        place(render(greenWall, PassMask::localProbes), *greenWall, {{120, 4, 104.5f}});

        StaticModel* redWall = boxModel(1, 10, 30);
        setMaterial(*redWall, normalMapped, wallRecord,
                    {diffuse("red"), defaultSpecular(), grey, linoNormal});
        place(render(redWall, PassMask::localProbes), *redWall, {{135.5f, 4, 120}});

        StaticModel* blueWall = copyOf(*redWall);
        replaceSlot(*blueWall, 0, diffuse("blue"));
        place(render(blueWall, PassMask::localProbes), *blueWall, {{104.5f, 4, 120}});

        // A closed box around the whole room: centred at y = 24 it reaches from -1 to 49, and from
        // 95 to 145 in x and z. Nothing in the room or its shell has a body.
        StaticModel* shell = boxModel(50, 50, 50);
        setMaterial(*shell, normalMapped, records[1],
                    {diffuse("white"), defaultSpecular(), defaultRoughness(), defaultNormal()});
        place(render(shell, PassMask::localProbes), *shell, {{120, 24, 120}});
    }

    // Dielectric spheres at x = -88 and gold-coloured metal ones at x = -82, roughness rising
    // along z.
    void buildMaterialSamples() {
        const BodySetUp sampleBody = sphereBody(80);
        for (int row = 0; row < 2; ++row) {
            for (int j = 0; j <= 10; ++j) {
                // Runs 0.05, 0.1, 0.2 up to 1; the lower limit affects only the first sphere,
                // which would otherwise have a roughness of 0.
                const float roughness = std::max(0.1f * static_cast<float>(j), 0.05f);
                // Every sphere needs its own model, because roughness lives in the material
                // groups, both in the record and in the grey texture.
                StaticModel* sample = copyOf(*sphereTemplate);
                for (MaterialGroup& group : sample->materialGroups)
                    group.pixelTextures().clear();
                if (row == 0) {
                    setMaterial(
                        *sample, {&programs.gBuffer},
                        {float4{0.96f, 0.96f, 0.96f, 1}, float4{0.04f, 0.04f, 0.04f, roughness},
                         float4{0, 0, 0, 0}},
                        {defaultDiffuse(), defaultSpecular(), textures.getGreyTexture(roughness)});
                } else {
                    // A metal has no diffuse colour, so that is black and the reflectance carries
                    // the tint. Its values are linear already, hence getLinearColorTexture for the
                    // specular slot.
                    setMaterial(*sample, {&programs.gBuffer},
                                {float4{0, 0, 0, 1}, float4{1, 0.765557f, 0.336057f, roughness},
                                 float4{0, 0, 0, 0}},
                                {textures.getColorTexture(0, 0, 0),
                                 textures.getLinearColorTexture(1, 0.765557f, 0.336057f),
                                 textures.getGreyTexture(roughness)});
                }
                // Row 1 lies at x = 6 - 88 = -82, and z runs from -12 for j = 0 to 25 - 12 = 13
                // for j = 10.
                const float3 position{6.0f * static_cast<float>(row) - 88, 0,
                                      2.5f * static_cast<float>(j) - 12};
                addSphereCollider(
                    place(render(sample, PassMask::cameraViews), *sample, {position}, &sampleBody));
            }
        }
    }

    void buildTranslucentBoxes() {
        // Back faces come before front faces, so that the far sides of a box are blended first and
        // the near sides over them.
        const ProgramList forward{&programs.forwardBackFaces, &programs.forwardFrontFaces};
        StaticModel* red = boxModel(2, 2, 2);
        setMaterial(*red, forward, records[4],
                    {textures.getSolidColorTexture(255, 0, 0, 91, true), defaultSpecular(),
                     defaultRoughness()});
        // Done before the copies below are made, so that green and blue are transparent too;
        // setProgramsAndRecord would not set the flag for them. The alpha of 91 out of 255 is
        // about 0.36.
        makeTransparent(*red);
        StaticModel* green = copyOf(*red);
        setProgramsAndRecord(*green, forward, records[6]);
        replaceSlot(*green, 0, textures.getSolidColorTexture(34, 177, 76, 91, true));
        StaticModel* blue = copyOf(*red);
        replaceSlot(*blue, 0, textures.getSolidColorTexture(0, 0, 255, 91, true));

        const BodySetUp boxSetUp = boxBody(60 * poundsToKilograms, {2, 2, 2});
        const std::pair<StaticModel*, float> boxes[] = {{red, 5}, {green, 0}, {blue, -5}};
        for (const auto& [model, x] : boxes) {
            addBoxCollider(place(render(model, PassMask::cameraViews), *model,
                                 {{x, 3, -35}, {0, 0, pi / 2}}, &boxSetUp),
                           {1, 1, 1});
        }
    }

    // A wall of 16 columns along z and 12 rows of unit boxes, coloured white, red, green,
    // blue, black in turn, sharing five render components and one bounding component.
    void buildStackedBoxes() {
        StaticModel* white = boxModel(1, 1, 1);
        setMaterial(*white, {&programs.gBuffer}, records[1],
                    {diffuse("white"), defaultSpecular(), defaultRoughness()});
        const TextureBinding others[] = {diffuse("red"), textures.getColorTexture(34, 177, 76),
                                         diffuse("blue"), diffuse("black")};
        RenderComponent* colours[5] = {render(white, PassMask::cameraViews)};
        for (int i = 0; i < 4; ++i) {
            StaticModel* copy = copyOf(*white);
            replaceSlot(*copy, 0, others[i]);
            colours[i + 1] = render(copy, PassMask::cameraViews);
        }
        // All 192 boxes have the same geometry, so one measurement in model space does for all of
        // them.
        BoundingComponent* shared = bounds(*white);

        const BodySetUp boxSetUp = heavyBoxBody(20, {1, 1, 1});
        for (int k = 0; k < 192; ++k) {
            // Rows count from 1. For k = 17 the row is 2 and the column 1, giving y = 0.525 and z
            // = -2.9875, and 17 % 5 = 2 picks green. As 16 % 5 is 1, the colours shift by one from
            // row to row.
            const int rowIndex = k / 16 + 1;
            const float row = static_cast<float>(rowIndex);
            const float column = static_cast<float>(k % 16);
            // The pitch of 1.0125 leaves a gap of 0.0125 between unit boxes. The lowest row is
            // centred at y = -0.4875, so its underside at -0.9875 has the same gap to the floor at
            // -1.
            const float3 position{15, 1.0125f * row - 1.5f, 1.0125f * column - 4};
            addBoxCollider(place(colours[k % 5], shared, {position}, &boxSetUp),
                           {0.5f, 0.5f, 0.5f});
        }
    }

    void buildGallery() {
        StaticModel* pillar = boxModel(2, 60, 2);
        setMaterial(*pillar, {&programs.gBuffer}, records[1],
                    {diffuse("white"), defaultSpecular(), defaultRoughness()});
        const BodySetUp pillarBody = heavyBoxBody(320 * poundsToKilograms, {2, 60, 2});
        // Centred at 29 with a half height of 30, the pillar stands on the floor at y = -1.
        addBoxCollider(
            place(render(pillar, PassMask::cameraViews), *pillar, {{-80, 29, 40}}, &pillarBody),
            {1, 30, 1});

        const TextureList stone{diffuse("stonewall2_diffuse"), defaultSpecular(),
                                defaultRoughness(), normal("stonewall2_normal")};
        StaticModel* longWall = boxModel(80, 10, 2);
        setMaterial(*longWall, {&programs.normalMapGBuffer}, records[0], stone);
        setTiling(*longWall, 40, 5, 1);
        RenderComponent* longRender = render(longWall, PassMask::localProbes);
        const BodySetUp longBody = staticBody(float3{80, 10, 2});
        // Two units thick, these walls have their inner faces at z = -92.5 and z = -112.5.
        // buildProbes derives the gallery's box from these faces, so moving a wall means changing
        // it too.
        for (const float z : {-91.5f, -113.5f})
            addBoxCollider(place(longRender, *longWall, {{0, 4, z}}, &longBody), {40, 5, 1});

        StaticModel* endWall = boxModel(2, 10, 24);
        setMaterial(*endWall, {&programs.normalMapGBuffer}, records[0], stone);
        setTiling(*endWall, 10, 5, 1);
        RenderComponent* endRender = render(endWall, PassMask::localProbes);
        const BodySetUp endBody = staticBody(float3{2, 10, 24});
        // The inner faces lie at x = 40 and x = -40. The length of 24 covers z = -114.5 to -90.5,
        // exactly the outer faces of the long walls, so the corners are closed.
        for (const float x : {41.0f, -41.0f})
            addBoxCollider(place(endRender, *endWall, {{x, 4, -102.5f}}, &endBody), {1, 5, 12});

        const std::pair<const char*, float> columns[] = {{"red", 25}, {"green", 0}, {"blue", -25}};
        for (const auto& [colour, x] : columns) {
            StaticModel* column = boxModel(1.5f, 8, 1.5f);
            setMaterial(*column, {&programs.normalMapGBuffer}, records[5],
                        {diffuse(colour), defaultSpecular(), defaultRoughness(), defaultNormal()});
            setTiling(*column, 1, 1, 1);
            RenderComponent* shared = render(column, PassMask::localProbes);
            // The columns are sunk into the long walls and stand out by 0.05: -91.8 - 0.75 =
            // -92.55 against the wall's face at -92.5, and likewise on the other side. They have
            // no bodies.
            for (const float z : {-91.8f, -113.2f})
                place(shared, *column, {{x, 3, z}});
        }
    }

    // A light's entity has no transform; its place comes from the light itself, which is also what
    // the bounds are computed from.
    void addLight(const LightComponent& light, float2 shadowParams) {
        const EntityId entity = scene.entityManager.createEntity();
        scene.entityManager.attachComponent(
            entity, scene.lightFactory.create(light, shadowParams.x, shadowParams.y));
        scene.entityManager.attachComponent(entity,
                                            scene.boundingFactory.create(boundsFromLight(light)));
    }

    // The sky's entity carries the sky's own sun light, then the sky as its renderable (drawn in
    // every view, probe faces included) and an identity transform.
    void buildSky() {
        // The sky must exist before the content is built. Its sun light is a member of the sky and
        // not a product of the light factory, so the sky has to live as long as the entity that
        // refers to it.
        PlanetSky& sky = *scene.sky;
        const EntityId entity = scene.entityManager.createEntity();
        scene.entityManager.attachComponent(entity, &sky.sunLight);
        scene.entityManager.attachComponent(entity,
                                            scene.renderFactory.create(&sky, PassMask::allProbes));
        scene.entityManager.attachComponent(entity, scene.transformFactory.create());
        sky.sunLight.range = 213.0f;
        sky.sunLight.shadowParams = {0.5f, 20.0f};
    }

    void buildLights() {
        // Shines along -x from x = 70 onto the wire-fence box at x = 60 on the same line, so the
        // fence's clipped shadow falls into the arena.
        addLight(spotLight({1, 1, 1}, 180, {70, 2, -35}, {-1, 0, 0}, 75 * degreesToRadians,
                           25 * degreesToRadians),
                 {2, 1});
        addLight(pointLight({0.16f, 0.24f, 1}, 60, {39, 4, 35}, 100, true), {2, 1});
        // This light and the next two hang at x = -85, midway between the two rows of material
        // samples at -88 and -82.
        addLight(pointLight({0.24f, 1, 0.24f}, 60, {-85, 5, 0}, 40, true), {2, 1});
        addLight(pointLight({0.24f, 0.24f, 1}, 60, {-85, 5, 12}, 40, true), {2, 1});
        addLight(pointLight({1, 0.24f, 0.24f}, 60, {-85, 5, -12}, 40, true), {2, 1});
        // Sits at y = 9, inside the ceiling slab that spans 8.5 to 9.5, and reaches the room
        // because it casts no shadows.
        addLight(pointLight({1, 1, 1}, 500, {120, 9, 120}, 30, false), {0, 0});
    }

    // The floor's top face, then its four edges.
    void buildHalfSpaces() {
        auto& halfSpaces = scene.collisionWorld.halfSpaces;
        // Each entry is an inward normal and an offset, and the free side is where dot(normal, p)
        // >= offset: y >= -1 here, while {0, 0, -1} with -150 means z <= 150.
        halfSpaces.push_back({{0, 1, 0}, -1});
        halfSpaces.push_back({{0, 0, -1}, -150});
        halfSpaces.push_back({{0, 0, 1}, -150});
        halfSpaces.push_back({{-1, 0, 0}, -150});
        halfSpaces.push_back({{1, 0, 0}, -150});
    }

    // Two global probes over the arena; three local probes inside the gallery sharing its inner
    // box (0.1 to spare on each wall), and one filling the closed room.
    void buildProbes() {
        scene.probes = std::make_shared<ProbeSet>(&device, scene.environmentMapDimensions);
        ProbeSet& probes = *scene.probes;
        probes.addGlobalProbe({0, 2, 0});
        probes.addGlobalProbe({0, 15, 0});
        // The box is shared, but each probe captures from its own position inside it. In z it
        // spans -102.5 - 10.1 = -112.6 to -92.4, just past the walls' inner faces.
        const float3 galleryCentre{0, 4, -102.5f};
        const float3 galleryExtents{40.1f, 5.1f, 10.1f};
        probes.addLocalProbe({0, 2, -102.5f}, 80, galleryCentre, galleryExtents,
                             std::numbers::pi_v<float>);
        probes.addLocalProbe({25, 2, -102.5f}, 80, galleryCentre, galleryExtents, 0);
        probes.addLocalProbe({-25, 2, -102.5f}, 80, galleryCentre, galleryExtents, 0);
        probes.addLocalProbe({120, 4, 120}, 20, {120, 4, 120}, {15.1f, 5, 15.1f}, 0);
        // Read only after the last probe has been added, so that the count covers all six.
        scene.probeCount = probes.count;
        scene.environmentMapMaxMip = uint32_t(probes.lastMipLevel);
    }

    DemoScene1& scene;
    GraphicsDevice& device;
    // Initialised from device, so it has to stay declared after it: members are initialised in
    // order of declaration.
    TextureCache& textures;
    const MaterialPrograms& programs;
    const std::array<MaterialRecord, 7>& records;
    // Null until build() sets it; the steps that copy it rely on that. The model itself belongs to
    // the scene.
    StaticModel* sphereTemplate = nullptr;
};

} // namespace

LightComponent pointLight(float3 colour, float intensity, float3 position, float range,
                          bool castsShadows) {
    LightComponent light;
    // The colour is stored already multiplied, with the plain intensity in w: {0.16, 0.24, 1} at
    // 60 becomes {9.6, 14.4, 60, 60}.
    light.colour = {colour.x * intensity, colour.y * intensity, colour.z * intensity, intensity};
    light.position = position;
    light.range = range;
    light.lightType = LightType::Point;
    light.shadowMode = castsShadows ? 1 : 0;
    return light;
}

LightComponent spotLight(float3 colour, float intensity, float3 position, float3 direction,
                         float outerAngle, float innerAngle) {
    LightComponent light;
    light.colour = {colour.x * intensity, colour.y * intensity, colour.z * intensity, intensity};
    light.position = position;
    light.range = 100;
    light.direction = normalize3(direction);
    // The outer angle is limited first because it is the upper bound for the inner one. With an
    // outer angle of 75 degrees an inner one of 90 is cut to 75, so the inner cone never exceeds
    // the outer. Both are in radians.
    light.outerAngle = std::clamp(outerAngle, 0.0f, pi);
    light.innerAngle = std::clamp(innerAngle, 0.0f, light.outerAngle);
    light.falloff = 2;
    light.lightType = LightType::Spot;
    light.shadowMode = 1;
    return light;
}

// Gives other code the same body the placed character has, with gravity and asleep. It makes no
// entity or collider, and the result is null when the factory yields none.
PhysicsComponent* createCharacterBody(PhysicsFactory& factory, float3 position) {
    return createBody(factory, position, characterBody());
}

// The builder is a temporary and is gone when this returns, but the soldier's loader may still be
// running. It must be called with the scene's sky, programs and records already set up.
void buildDemoContent(DemoScene1& scene) {
    ContentBuilder(scene).build();
}

void startSoldierLoader(DemoScene1& scene, SoldierModel* model) {
    // The model pointer is captured by value because the parameter ends with this call, and the
    // scene by reference, so the scene must not be destroyed before this thread has finished.
    scene.loaderThreads.emplace_back([&scene, model] {
        // Set before loading starts, so a non-null soldierModel does not mean a usable one; wait
        // for soldierLoaded before reading the model.
        scene.soldierModel = model;
        model->loadFromM3D(scene.device(), widenBytes(DemoScene1::textureFolder));
        // The groups come from the loaded file, so their programs can only be set after the load.
        // The texture lists are left as the load made them, and the skinned shadow program matches
        // the skinned drawing program.
        for (MaterialGroup& group : model->materialGroups) {
            group.setPrograms({&scene.materialPrograms.skinnedNormalMapGBuffer});
            group.shadowProgram = &scene.materialPrograms.skinnedShadow;
            std::copy(scene.materialRecords[1].begin(), scene.materialRecords[1].end(),
                      group.materialConstants.begin());
        }
        model->rebuildKeys();
        // Has to stay the last step: it tells the waiting side that programs, constants and keys
        // are complete.
        scene.soldierLoaded.set_value(true);
    });
}
