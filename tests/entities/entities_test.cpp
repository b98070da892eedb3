/*
 * Checks that entities, their components, the render set and the component pools stay in step. The
 * fixture gives one event manager to all of them, so an attach or removal made on the entity
 * manager reaches the set and the factories as events. A log subscribed ahead of the factories
 * turns those events into strings, and the tests compare it with the set's members and the pools'
 * use counts. The later tests drive a pool or a factory directly, without an entity manager.
 */
#include "entities/component_factory.h"
#include "entities/component_set.h"
#include "entities/entity_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Vantor;

namespace {

// A scene's entity machinery: event manager, entity manager, a render set and two factories,
// plus a log of every event the scene announces.
struct EntityFixture : ::testing::Test {
    // Declared first because members are built in order and destroyed in reverse: the manager must
    // exist before, and outlive, everything below that takes its address.
    EventManager events;
    // Registered before the factories, so it sees removals before a factory consumes them.
    std::vector<std::string> log;
    // The initialiser is here for its side effect. It must stay below events and log, which it
    // uses, and above the factories, whose listeners would otherwise come first.
    int owner = registerLog();
    EntityManager entities{&events};
    ComponentSet<RenderComponent> renderSet{&entities, &events};
    RenderFactory renderFactory{&events};
    TransformFactory transformFactory{&events};

    // The address of log is the owner under all four types, which is allowed because a
    // registration is unique per owner and type.
    int registerLog() {
        for (uint32_t type : {EntityCreatedEvent::typeId, ComponentsChangedEvent::typeId,
                              ComponentRemovedEvent::typeId, EntityDestroyedEvent::typeId})
            events.addListener({&log,
                                [this](IEvent* event) {
                                    log.push_back(describe(event));
                                    // False passes the event on. Returning true would consume it
                                    // here, and a factory would never get to free the removed
                                    // component.
                                    return false;
                                }},
                               type);
        return 0;
    }

    // Tries each type in turn, relying on eventAs giving null on a mismatch. The last case
    // dereferences the result unchecked, so only the four types registered above may arrive here.
    static std::string describe(IEvent* event) {
        if (auto* changed = eventAs<ComponentsChangedEvent>(event))
            return "changed " + std::to_string(changed->entity) + " mask " +
                   std::to_string(changed->componentMask);
        if (auto* removed = eventAs<ComponentRemovedEvent>(event))
            return "removed " + std::to_string(removed->entity) + " bit " +
                   std::to_string(removed->componentTypeBit());
        if (auto* created = eventAs<EntityCreatedEvent>(event))
            return "created " + std::to_string(created->entity);
        return "destroyed " + std::to_string(eventAs<EntityDestroyedEvent>(event)->entity);
    }
};

} // namespace

TEST_F(EntityFixture, IdsStartAtOneAndAreNeverReused) {
    EXPECT_EQ(entities.createEntity(), 1u);
    const EntityId second = entities.createEntity();
    entities.attachComponent(second, renderFactory.create(nullptr));
    // Losing its only component does not release id 2, so the next entity gets 3.
    entities.removeComponent(second, RenderComponent::bit);
    EXPECT_EQ(entities.createEntity(), 3u);
    EXPECT_EQ(log.front(), "created 1");
}

TEST_F(EntityFixture, ReplacingAComponentAnnouncesRemovalThenBothMasksAndFreesTheOldSlot) {
    const EntityId id = entities.createEntity();
    RenderComponent* old = renderFactory.create(nullptr, 1);
    entities.attachComponent(id, old);
    // Drops the creation and first attach, leaving only the replacement to compare.
    log.clear();

    // The new component is created while the old one still holds its slot, so the two have
    // different addresses. Attaching it first removes the old one, taking the mask from 2 to 0,
    // and then sets it back to 2. Listeners therefore see the type leave before it returns.
    entities.attachComponent(id, renderFactory.create(nullptr, 4));
    EXPECT_EQ(
        log, (std::vector<std::string>{"removed 1 bit 2", "changed 1 mask 0", "changed 1 mask 2"}));
    // The old component's slot is the lowest free one again.
    EXPECT_EQ(renderFactory.allocate(), old);
    EXPECT_EQ(entities.component<RenderComponent>(id)->passMask, 4u);
}

TEST_F(EntityFixture, RemovingAMissingTypeOrAttachingNullAnnouncesNothing) {
    const EntityId id = entities.createEntity();
    log.clear();
    // The entity exists but has no transform, so this is a silent no-op, unlike the unknown id in
    // the next test.
    entities.removeComponent(id, TransformComponent::bit);
    entities.attachComponent(id, static_cast<RenderComponent*>(nullptr));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(entities.record(id).componentMask, 0u);
}

TEST_F(EntityFixture, UnknownIdIsAProgrammingError) {
    // Id 42 was never created. Both calls must throw rather than make a record for it.
    EXPECT_THROW(entities.removeComponent(42, RenderComponent::bit), std::out_of_range);
    EXPECT_THROW(entities.attachComponent(42, transformFactory.create()), std::out_of_range);
}

TEST_F(EntityFixture, SetTracksMembersInOrderAndNeedsNoTransform) {
    const EntityId a = entities.createEntity();
    const EntityId b = entities.createEntity();
    const EntityId c = entities.createEntity();
    for (EntityId id : {a, b, c})
        entities.attachComponent(id, renderFactory.create(nullptr));
    // Changes the mask of an entity that is already a member; the count staying at 3 shows that b
    // is not added twice.
    entities.attachComponent(b, transformFactory.create());
    ASSERT_EQ(renderSet.members.size(), 3u);

    entities.removeComponent(b, RenderComponent::bit);
    ASSERT_EQ(renderSet.members.size(), 2u);
    EXPECT_EQ(renderSet.members[0]->entity, a);
    EXPECT_EQ(renderSet.members[1]->entity, c);
    // Compares addresses: the set points at the entity manager's own records, not at copies, so a
    // record must not move while it is a member.
    EXPECT_EQ(renderSet.members[1], &entities.record(c));
}

TEST_F(EntityFixture, DestroyingAllEntitiesFreesEveryComponent) {
    for (int i = 0; i < 3; ++i) {
        const EntityId id = entities.createEntity();
        entities.attachComponent(id, renderFactory.create(nullptr));
        entities.attachComponent(id, transformFactory.create());
    }
    // The factories were given only the event manager, so the pools can reach zero only if a
    // removal is announced for each of the six components.
    entities.destroyAllEntities();
    EXPECT_EQ(renderFactory.allocator().usedCount(), 0u);
    EXPECT_EQ(transformFactory.allocator().usedCount(), 0u);
    EXPECT_TRUE(renderSet.members.empty());
    EXPECT_EQ(entities.entityCount(), 0u);
    EXPECT_EQ(std::count(log.begin(), log.end(), "destroyed 2"), 1);
}

TEST(StaticPoolAllocator, HandsOutEverySlotOnceAndReusesTheLowestFreeOne) {
    auto pool = std::make_unique<StaticPoolAllocator<TransformComponent, 500>>();
    std::vector<void*> taken;
    for (int i = 0; i < 500; ++i)
        taken.push_back(pool->allocate());
    EXPECT_EQ(pool->allocate(), nullptr);

    EXPECT_TRUE(pool->free(taken[7]));
    // A second free of the same slot is refused, so it cannot be handed out twice.
    EXPECT_FALSE(pool->free(taken[7]));
    EXPECT_TRUE(pool->free(taken[3]));
    // Slot 7 was freed before slot 3, yet 3 comes back first: the choice goes by position in the
    // pool, not by order of freeing.
    EXPECT_EQ(pool->allocate(), taken[3]);
    EXPECT_EQ(pool->allocate(), taken[7]);

    int outside = 0;
    // An address outside the pool is refused with false, as null is.
    EXPECT_FALSE(pool->free(&outside));
    EXPECT_FALSE(pool->free(nullptr));
}

TEST(ComponentFactory, FullPoolMakesCreateReturnNull) {
    EventManager events;
    // A capacity of two makes the third allocation the first to fail.
    ComponentFactory<BoundingComponent, 2> factory(&events);
    EXPECT_NE(factory.allocate(), nullptr);
    EXPECT_NE(factory.allocate(), nullptr);
    EXPECT_EQ(factory.allocate(), nullptr);
}

TEST(ComponentFactory, FactoryFreesOnlyItsOwnTypeAndConsumesTheEvent) {
    EventManager events;
    RenderFactory renders(&events);
    LightFactory lights(&events);
    RenderComponent* render = renders.create(nullptr);
    ComponentRemovedEvent removed(1, render);
    // The event is built by hand in place of an entity manager. True means a listener consumed it,
    // here the render factory that owns the slot.
    EXPECT_TRUE(events.triggerEvent(&removed));
    EXPECT_EQ(renders.allocator().usedCount(), 0u);

    // A component no pool owns (the sky's sun light) is freed by nobody.
    LightComponent own;
    // The type matches the light factory, so only the address, which lies outside its pool, can
    // make it decline.
    ComponentRemovedEvent foreign(1, &own);
    EXPECT_FALSE(events.triggerEvent(&foreign));
}

TEST(ComponentFactory, TransformsComposeScaleThenRotationThenTranslation) {
    EventManager events;
    TransformFactory factory(&events);
    const float quarter = static_cast<float>(M_PI / 2);
    // Rz(90 degrees) applied after scaling x by 2: the x axis maps to 2 * y.
    TransformComponent* t = factory.create({1, 2, 3}, {0, 0, quarter}, {2, 1, 1});
    ASSERT_NE(t, nullptr);
    // Matrices are indexed row then column, so column 0 is the image of the x axis: (1,0,0) scales
    // to (2,0,0) and turns to (0,2,0). Rotating first would give (0,1,0), and y would map to -2
    // instead of -1 in x.
    EXPECT_NEAR(t->world.m[0][0], 0.0f, 1e-6f);
    EXPECT_NEAR(t->world.m[1][0], 2.0f, 1e-6f);
    EXPECT_NEAR(t->world.m[0][1], -1.0f, 1e-6f);
    // The translation sits in column 3 unchanged, since it is applied after scale and rotation.
    EXPECT_FLOAT_EQ(t->world.m[0][3], 1.0f);
    EXPECT_FLOAT_EQ(t->world.m[1][3], 2.0f);
    EXPECT_FLOAT_EQ(t->world.m[2][3], 3.0f);

    // R = Rx * Ry * Rz: with a = b = 90 degrees, z maps to Rx(Ry(z)) = Rx(x) = x.
    TransformComponent* r = factory.create({0, 0, 0}, {quarter, quarter, 0});
    // The opposite order, Rz * Ry * Rx, would send z to -y and give 0, -1, 0 in this column.
    EXPECT_NEAR(r->world.m[0][2], 1.0f, 1e-6f);
    EXPECT_NEAR(r->world.m[1][2], 0.0f, 1e-6f);
    EXPECT_NEAR(r->world.m[2][2], 0.0f, 1e-6f);
    EXPECT_EQ(r->previousWorldViewProjection.m[3][3], 1.0f);
}

TEST(ComponentFactory, LightsCopyTheRecordWithTheirShadowParameters) {
    EventManager events;
    LightFactory factory(&events);
    LightComponent light;
    light.lightType = LightType::Spot;
    light.range = 12.0f;
    LightComponent* shadowed = factory.create(light, 2.0f, 1.0f);
    EXPECT_EQ(shadowed->lightType, LightType::Spot);
    EXPECT_EQ(shadowed->range, 12.0f);
    EXPECT_EQ(shadowed->shadowParams.x, 2.0f);
    // With the shadow arguments left out, y falls back to 0.
    EXPECT_EQ(factory.create(light)->shadowParams.y, 0.0f);
}

TEST(Components, DefaultsMatchTheirContracts) {
    EXPECT_EQ(RenderComponent{}.passMask, 16u);
    EXPECT_EQ(LightComponent{}.lightType, LightType::Undefined);
    // Bounds that were never set are as large as a float allows, not empty.
    EXPECT_EQ(BoundingComponent{}.sphere.radius, FLT_MAX);
    EXPECT_EQ(BoundingComponent{}.box.halfExtents.z, FLT_MAX);
    EXPECT_EQ(TransformComponent{}.world.m[2][2], 1.0f);
    EXPECT_EQ(PhysicsComponent{}.body.isAwake, false);
    EXPECT_EQ(AnimationComponent{}.typeBit, 8u);
}
