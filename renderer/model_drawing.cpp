/*
 * Draws a model's material groups into the G-buffer, the forward pass or a shadow map. Each entry
 * point fills a constant buffer from the entity's transform, adds the bones for skinned models,
 * and passes it to a shared template that binds and draws group by group. The forward pass also
 * picks a probe cube and the lights that matter at the entity's position. A camera draw stores its
 * matrix on the entity for the next frame's velocity, so the object constants have to be made
 * before the groups are drawn.
 */
#include "assets/model_drawing.h"

#include "assets/model.h"
#include "cameras/base_camera.h"
#include "entities/entity_manager.h"
#include "graphics/graphics_device.h"
#include "renderer/environment_probes.h"
#include "renderer/geometry_pass.h"
#include "renderer/render_view.h"
#include "scenes/scene.h"
#include "simulation/math_functions.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Vantor {

namespace {

constexpr uint32_t stagesWithObjectConstants = 4; // vertex, hull, domain, geometry
// Stage numbers index the result of stagesOf, a group's texture lists and the switches below, so
// all of these must keep the same order.
constexpr uint32_t pixelStage = 4;

float distanceBetween(float3 a, float3 b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool isLocalLight(const LightComponent& light) {
    return light.lightType == LightType::Point || light.lightType == LightType::Spot;
}

// Which of the five stages any program of the group uses.
std::array<bool, 5> stagesOf(const std::vector<const PassProgram*>& programs) {
    std::array<bool, 5> used{};
    for (const PassProgram* program : programs) {
        if (!program)
            continue;
        used[0] = used[0] || program->vertexShader;
        used[1] = used[1] || program->hullShader;
        used[2] = used[2] || program->domainShader;
        used[3] = used[3] || program->geometryShader;
        used[4] = used[4] || program->pixelShader;
    }
    return used;
}

// Stages 0 to 3 have their own case and stage 4, the pixel stage, takes the default.
void setConstantBuffer(ID3D11DeviceContext* immediate, uint32_t stage, uint32_t slot,
                       ID3D11Buffer* buffer) {
    switch (stage) {
    case 0:
        return immediate->VSSetConstantBuffers(slot, 1, &buffer);
    case 1:
        return immediate->HSSetConstantBuffers(slot, 1, &buffer);
    case 2:
        return immediate->DSSetConstantBuffers(slot, 1, &buffer);
    case 3:
        return immediate->GSSetConstantBuffers(slot, 1, &buffer);
    default:
        return immediate->PSSetConstantBuffers(slot, 1, &buffer);
    }
}

// The stage's texture list from slot 0, then one more slot: the probe's cube for the pixel
// stage, null for the others, while the list leaves room for it.
void bindTextures(DeviceContext& context, uint32_t stage, const std::vector<TextureBinding>& list,
                  ID3D11ShaderResourceView* probe) {
    std::array<ID3D11ShaderResourceView*, MATERIAL_SLOT_COUNT> views{};
    // Textures past MATERIAL_SLOT_COUNT are dropped, which keeps the writes inside the fixed
    // array.
    const uint32_t listed = std::min<uint32_t>(uint32_t(list.size()), MATERIAL_SLOT_COUNT);
    for (uint32_t i = 0; i < listed; ++i)
        views[i] = list[i].view;
    uint32_t count = listed;
    // With three textures listed, the extra view goes to slot 3 and four views are bound. A full
    // list leaves no slot for the probe.
    if (listed < MATERIAL_SLOT_COUNT)
        views[count++] = stage == pixelStage ? probe : nullptr;
    switch (stage) {
    case 0:
        return context.setVertexShaderResources(count, views.data());
    case 1:
        return context.setHullShaderResources(count, views.data());
    case 2:
        return context.setDomainShaderResources(count, views.data());
    case 3:
        return context.setGeometryShaderResources(count, views.data());
    default:
        return context.setPixelShaderResources(0, count, views.data());
    }
}

// The entity's bone transforms, identity for bones its animation does not move.
void copyBonePalette(const EntityRecord& entity, std::array<Matrix3x4, maxBones>& bones) {
    // The palette is filled whole before the copy, because the buffer can still hold the bones of
    // the entity drawn before.
    bones.fill(Matrix3x4::identity());
    if (const auto* animation = componentOf<AnimationComponent>(entity)) {
        // Bones past maxBones are left out, since the palette has a fixed size.
        const size_t count = std::min<size_t>(animation->boneTransforms.size(), maxBones);
        std::copy_n(animation->boneTransforms.begin(), count, bones.begin());
    }
}

// These overloads let drawGroups reach the object constants alike in both layouts: the plain one
// is the constants, the skinned one holds them as a member.
ObjectConstants& objectPart(ObjectConstants& constants) {
    return constants;
}
ObjectConstants& objectPart(SkinnedObjectConstants& constants) {
    return constants.object;
}

// Expects objectConstants.data to be filled by the caller. A first walk over the groups finds the
// stages that need the object constants, and a second draws the groups that belong to this pass.
template <class Constants>
void drawGroups(DeviceContext& context, EntityRecord& entity, const RenderView& view,
                BaseModel& model, bool gBufferPass, ConstantBuffer<Constants>& objectConstants) {
    GraphicsDevice& device = *context.owner;
    ID3D11DeviceContext* immediate = context.immediateContext.get();
    context.bindMesh(model.mesh);
    ID3D11ShaderResourceView* probe = nullptr;

    objectConstants.update(context);
    std::array<bool, 5> modelStages{};
    // Object constants are the same for each group, so they are uploaded once and bound to every
    // stage an enabled group uses. Groups of the other pass count too, as `deferred` is not looked
    // at here.
    for (const MaterialGroup& group : model.materialGroups) {
        if (!group.enabled)
            continue;
        const std::array<bool, 5> used = stagesOf(group.programs);
        for (uint32_t s = 0; s < 5; ++s)
            modelStages[s] = modelStages[s] || used[s];
    }
    for (uint32_t stage = 0; stage < stagesWithObjectConstants; ++stage) {
        if (modelStages[stage])
            setConstantBuffer(immediate, stage, OBJECT_CONSTANTS_SLOT,
                              objectConstants.buffer.get());
    }

    // Kept for the next frame's velocity; probe faces leave it alone.
    if (auto* transform = componentOf<TransformComponent>(entity);
        transform && view.viewKind != RenderView::probeFaceView)
        transform->previousWorldViewProjection =
            objectPart(objectConstants.data).worldViewProjection;

    // In the G-buffer pass the probe stays null, and bindTextures then puts null in the extra
    // pixel slot.
    if (!gBufferPass) {
        // Being static, the list keeps its capacity from draw to draw and so seldom allocates;
        // being thread_local, it is not shared between threads. selectForwardLights empties it
        // first.
        static thread_local std::vector<const LightComponent*> selected;
        const auto* transform = componentOf<TransformComponent>(entity);
        // An entity without a transform is lit as if it stood at the origin.
        const float3 position = transform ? translationOf(transform->world) : float3{};
        // The probe whose box holds the entity, else the nearest global one.
        if (const ProbeSet* probes = view.scene->probes.get())
            if (const EnvironmentProbe* nearest = probes->probeForPosition(position))
                probe = nearest->cubeView();
        selectForwardLights(view.scene->lightSet.members, position, selected);
        ConstantBuffer<ForwardLightConstants>& lights =
            device.constantBuffer<ForwardLightConstants>();
        fillForwardLights(selected, view.camera->view, lights.data);
        lights.updateForPixelShader(context, FORWARD_LIGHT_CONSTANTS_SLOT);
    }

    // One buffer serves all groups in turn, so each group's rows must be written and uploaded
    // before its own draw calls.
    ConstantBuffer<MaterialConstants>& material = device.constantBuffer<MaterialConstants>();
    for (const MaterialGroup& group : model.materialGroups) {
        // A model may mix deferred and forward groups; each pass draws its own and leaves the rest
        // to the other.
        if (!group.enabled || group.deferred != gBufferPass)
            continue;
        material.data.rows = group.materialConstants;
        material.update(context);
        // Constants and textures are bound once for all stages the group's programs use together,
        // so its programs share them.
        const std::array<bool, 5> used = stagesOf(group.programs);
        for (uint32_t stage = 0; stage < 5; ++stage) {
            if (!used[stage])
                continue;
            setConstantBuffer(immediate, stage, MATERIAL_CONSTANTS_SLOT, material.buffer.get());
            bindTextures(context, stage, group.textures[stage], probe);
        }
        // Each program draws the same index range, so a group with two programs is drawn twice, in
        // list order.
        for (const PassProgram* program : group.programs) {
            if (!program)
                continue;
            context.applyProgram(*program);
            immediate->DrawIndexed(group.indexCount, group.startIndex,
                                   static_cast<INT>(group.baseVertex));
        }
    }
}

} // namespace

void selectForwardLights(const std::vector<EntityRecord*>& lights, float3 position,
                         std::vector<const LightComponent*>& selected) {
    selected.clear();
    // With fewer lights than slots all of them fit, so they are taken in list order with no check
    // of distance or range. Exactly maxForwardLights lights already go through the sorted path
    // below.
    if (lights.size() < maxForwardLights) {
        for (EntityRecord* entity : lights) {
            if (const auto* light = componentOf<LightComponent>(*entity))
                selected.push_back(light);
        }
        return;
    }
    // The nearest so far, nearest first, kept without allocating.
    std::array<std::pair<float, const LightComponent*>, maxForwardLights> nearest;
    uint32_t kept = 0;
    for (EntityRecord* entity : lights) {
        const auto* light = componentOf<LightComponent>(*entity);
        if (!light)
            continue;
        const bool local = isLocalLight(*light);
        // Only point and spot lights are measured from their own position and dropped when out of
        // range. Other lights are ranked by the distance to the origin and have no range check.
        const float distance = distanceBetween(position, local ? light->position : float3{});
        if (local && light->range < distance)
            continue;
        // Once the array is full, a light must be strictly nearer than the farthest one kept; on a
        // tie the earlier light stays.
        if (kept == maxForwardLights && nearest[kept - 1].first <= distance)
            continue;
        // Insertion starts at the free slot, or at the last one when full, so that shifting drops
        // the farthest light. With four slots holding 2, 5, 7, 9 and a new distance of 6, the 7
        // moves over the 9 and the 6 takes its place, giving 2, 5, 6, 7.
        uint32_t at = std::min(kept, maxForwardLights - 1);
        for (; at > 0 && nearest[at - 1].first > distance; --at)
            nearest[at] = nearest[at - 1];
        nearest[at] = {distance, light};
        kept = std::min(kept + 1, maxForwardLights);
    }
    for (uint32_t i = 0; i < kept; ++i)
        selected.push_back(nearest[i].second);
}

void fillForwardLights(const std::vector<const LightComponent*>& selected, const Matrix4x4& view,
                       ForwardLightConstants& constants) {
    uint32_t count = 0;
    for (const LightComponent* light : selected) {
        // The constants have room for maxForwardLights entries, so a longer list is cut here.
        if (count == maxForwardLights)
            break;
        // A light of a type outside Directional to Spot takes no slot, so the entries stay packed
        // from index 0.
        if (light->lightType < LightType::Directional || light->lightType > LightType::Spot)
            continue;
        constants.lights[count++] = viewSpaceLight(*light, view);
    }
    // Entries from lightCount on are not written and may hold older lights, so a reader has to
    // stop at the count.
    constants.lightCount = count;
}

namespace {

// The comparison is exact: one differing element means the transform has been drawn. Probe faces
// do not store the matrix, so an entity seen only by probes still counts as never drawn.
bool neverDrawn(const TransformComponent& transform) {
    const Matrix4x4 identity = Matrix4x4::identity();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (transform.previousWorldViewProjection.m[r][c] != identity.m[r][c])
                return false;
    return true;
}

} // namespace

ObjectConstants makeObjectConstants(const Matrix4x4& viewProjection, const Matrix4x4& view,
                                    const TransformComponent& transform) {
    ObjectConstants constants;
    // The world matrix stands on the right because it must act on the position first.
    constants.worldViewProjection = multiply4x4(viewProjection, toMatrix4x4(transform.world));
    // A transform keeps the identity until its first draw. Measured against it, everything
    // drawn for the first time would seem to leap across the screen and be smeared by motion
    // blur; it has not moved yet.
    constants.previousWorldViewProjection = neverDrawn(transform)
                                                ? constants.worldViewProjection
                                                : transform.previousWorldViewProjection;
    // Only the upper 3x3 part is taken, since translation must not move a normal.
    Matrix3x3 rotation;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rotation.m[r][c] = transform.world.m[r][c];
    // The inverse transpose keeps normals perpendicular to surfaces under uneven scale. With a
    // scale of (2, 1, 1), a normal's x is multiplied by 0.5 and not by 2. The 3x3 part must be
    // invertible, so no axis may have scale 0.
    const Matrix3x3 normalMatrix = transpose(inverse3x3(rotation));
    Matrix4x4 normal4;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            normal4.m[r][c] = normalMatrix.m[r][c];
    constants.viewNormalMatrix = multiply4x4(view, normal4);
    return constants;
}

void drawModel(DeviceContext& context, EntityRecord& entity, const RenderView& view,
               BaseModel& model, bool gBufferPass) {
    ConstantBuffer<ObjectConstants>& object = context.owner->constantBuffer<ObjectConstants>();
    const TransformComponent* transform = componentOf<TransformComponent>(entity);
    // An entity without a transform is drawn with a default-made one, which exists only for this
    // call, so nothing is remembered for its next frame.
    object.data = makeObjectConstants(view.camera->viewProjection, view.camera->view,
                                      transform ? *transform : TransformComponent{});
    drawGroups(context, entity, view, model, gBufferPass, object);
}

void drawSkinnedModel(DeviceContext& context, EntityRecord& entity, const RenderView& view,
                      BaseModel& model, bool gBufferPass) {
    ConstantBuffer<SkinnedObjectConstants>& skinned =
        context.owner->constantBuffer<SkinnedObjectConstants>();
    const TransformComponent* transform = componentOf<TransformComponent>(entity);
    skinned.data.object = makeObjectConstants(view.camera->viewProjection, view.camera->view,
                                              transform ? *transform : TransformComponent{});
    // The bones share a buffer with the object constants and must be in place before drawGroups
    // uploads it.
    copyBonePalette(entity, skinned.data.bones);
    drawGroups(context, entity, view, model, gBufferPass, skinned);
}

namespace {

Matrix4x4 lightWorldViewProjection(const EntityRecord& entity,
                                   const Matrix4x4& lightViewProjection) {
    const TransformComponent* transform = componentOf<TransformComponent>(entity);
    // Without a transform the mesh is taken to be in world space already, and the light's matrix
    // alone places it.
    return transform ? multiply4x4(lightViewProjection, toMatrix4x4(transform->world))
                     : lightViewProjection;
}

// The groups that cast shadows, each with its shadow program: the object constants at slot 12
// of the vertex stage, the material's texture transform at slot 13 and its texture lists for
// the stages the program uses.
template <class Constants>
void drawShadowGroups(DeviceContext& context, BaseModel& model,
                      ConstantBuffer<Constants>& objectConstants) {
    ID3D11DeviceContext* immediate = context.immediateContext.get();
    context.bindMesh(model.mesh);
    objectConstants.update(context);
    setConstantBuffer(immediate, 0, OBJECT_CONSTANTS_SLOT, objectConstants.buffer.get());
    ConstantBuffer<ShadowMaterialConstants>& material =
        context.owner->constantBuffer<ShadowMaterialConstants>();
    for (const MaterialGroup& group : model.materialGroups) {
        if (!group.enabled || !group.shadowProgram)
            continue;
        // The first three material rows are skipped and the rest copied. std::copy checks no
        // bounds, so textureTransformRows must have room for all rows from the fourth on.
        std::copy(group.materialConstants.begin() + 3, group.materialConstants.end(),
                  material.data.textureTransformRows.begin());
        material.update(context);
        // A shadow program without a pixel shader reports that stage as unused, so its group gets
        // no pixel constants or textures.
        const std::array<bool, 5> used = stagesOf({group.shadowProgram});
        for (uint32_t stage = 0; stage < 5; ++stage) {
            if (!used[stage])
                continue;
            setConstantBuffer(immediate, stage, MATERIAL_CONSTANTS_SLOT, material.buffer.get());
            bindTextures(context, stage, group.textures[stage], nullptr);
        }
        context.applyProgram(*group.shadowProgram);
        immediate->DrawIndexed(group.indexCount, group.startIndex,
                               static_cast<INT>(group.baseVertex));
    }
}

} // namespace

// Unlike the camera draws, shadow draws leave previousWorldViewProjection alone; a light's matrix
// stored there would spoil the velocity.
void drawModelShadow(DeviceContext& context, EntityRecord& entity,
                     const Matrix4x4& lightViewProjection, BaseModel& model) {
    ConstantBuffer<ShadowObjectConstants>& object =
        context.owner->constantBuffer<ShadowObjectConstants>();
    object.data.lightWorldViewProjection = lightWorldViewProjection(entity, lightViewProjection);
    drawShadowGroups(context, model, object);
}

void drawSkinnedModelShadow(DeviceContext& context, EntityRecord& entity,
                            const Matrix4x4& lightViewProjection, BaseModel& model) {
    ConstantBuffer<SkinnedShadowObjectConstants>& skinned =
        context.owner->constantBuffer<SkinnedShadowObjectConstants>();
    skinned.data.object.lightWorldViewProjection =
        lightWorldViewProjection(entity, lightViewProjection);
    // Both parts of the buffer have to be written before drawShadowGroups uploads it.
    copyBonePalette(entity, skinned.data.bones);
    drawShadowGroups(context, model, skinned);
}

} // namespace Vantor
