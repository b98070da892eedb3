/*
 * Assembles the scene's models in code and hands them to the format writers. The two structures
 * are lists of axis-aligned boxes, one part per material; the two figures come from the same
 * buildHumanFigure call at different scales, one written as a static mesh and one with its walk
 * clip. Each public function returns the result of its writer.
 */
#include "scenery.h"

#include "collada_writer.h"
#include "human_figure.h"
#include "m3d_writer.h"
#include "obj_writer.h"

#include <utility>

namespace AssetGen {

namespace {

ColladaPart boxesPart(const std::string& name, std::initializer_list<std::pair<Vec3, Vec3>> boxes,
                      float uvScale, float grey) {
    ColladaPart part;
    part.mesh.name = name;
    part.material = name + "-material";
    part.colour[0] = part.colour[1] = part.colour[2] = grey;
    for (const auto& [centre, size] : boxes)
        appendBox(part.mesh, centre, size, uvScale);
    return part;
}

// The boxes stack without gaps: the slab's top is at y = -3.5, where the pillars and the low wall
// begin, and the pillars end at y = 5, where the lower roof slab starts. The wall spans x = -10 to
// 10, exactly between the inner sides of the pillars.
std::vector<ColladaPart> blockStructure() {
    constexpr float uv = 24.0f;
    // Distinct greys keep the three materials (and so the three meshes) apart on import.
    return {
        boxesPart("base", {{{0, -3.75f, 0}, {24, 0.5f, 12}}}, uv, 0.55f),
        boxesPart("pillars",
                  {{{-11, 0.75f, -5}, {2, 8.5f, 2}},
                   {{11, 0.75f, -5}, {2, 8.5f, 2}},
                   {{-11, 0.75f, 5}, {2, 8.5f, 2}},
                   {{11, 0.75f, 5}, {2, 8.5f, 2}},
                   {{0, -2.5f, 5.5f}, {20, 2, 1}}},
                  uv, 0.6f),
        boxesPart("roof", {{{0, 5.5f, 0}, {24, 1, 12}}, {{0, 6.5f, 0}, {16, 1, 8}}}, uv, 0.65f),
    };
}

std::vector<ColladaPart> gridStructure() {
    constexpr float uv = 27.0f, depth = 0.25f;
    // The horizontal bars reach y = 13.25 + 0.25 = 13.5 and the uprights, 26 high, fit between
    // them, so no frame boxes overlap.
    ColladaPart frame = boxesPart("frame",
                                  {{{0, 13.25f, 0}, {16, 0.5f, depth}},
                                   {{0, -13.25f, 0}, {16, 0.5f, depth}},
                                   {{-7.75f, 0, 0}, {0.5f, 26, depth}},
                                   {{7.75f, 0, 0}, {0.5f, 26, depth}}},
                                  uv, 0.3f);
    // Starts empty but for its names and grey; the loops below add the bars. They are 0.2 deep
    // against the frame's 0.25, so their faces lie behind the frame's and do not coincide with
    // them.
    ColladaPart lattice = boxesPart("lattice", {}, uv, 0.35f);
    for (int i = -3; i <= 3; ++i)
        appendBox(lattice.mesh, {2.0f * static_cast<float>(i), 0, 0}, {0.15f, 26, depth * 0.8f},
                  uv);
    // Eleven bars from y = -11.25 to 11.25. Their width of 15 ends at x = 7.5, the inner side of
    // the uprights.
    for (int i = -5; i <= 5; ++i)
        appendBox(lattice.mesh, {0, 2.25f * static_cast<float>(i), 0}, {15, 0.15f, depth * 0.8f},
                  uv);
    return {frame, lattice};
}

// The figure turned to face +z: z negated, with the winding swapped to keep faces outward.
Mesh facingForward(const Mesh& source) {
    Mesh mesh = source;
    for (Vertex& v : mesh.vertices) {
        v.position.z = -v.position.z;
        v.normal.z = -v.normal.z;
    }
    // Negating one axis mirrors the mesh and turns every triangle inside out; (0, 1, 2) becomes
    // (0, 2, 1) to undo that. Tangents keep their source values, which writeObj does not output.
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
        std::swap(mesh.indices[i + 1], mesh.indices[i + 2]);
    return mesh;
}

} // namespace

bool writeScenery(const std::string& folder) {
    return writeCollada(folder + "/blockstructure.dae", blockStructure()) &&
           writeCollada(folder + "/grid_structure.dae", gridStructure());
}

bool writeSwatFigure(const std::string& folder) {
    // The heights given in scenery.h fit a figure 1.8 units tall before scaling: 1.8 * 40 / 1.8 =
    // 40 here, and 1.8 * 40 = 72 for the soldier.
    const HumanFigure figure = buildHumanFigure(40.0f / 1.8f);
    ObjMaterial uniform{"swat_uniform", {0.09f, 0.10f, 0.12f}, {0.15f, 0.15f, 0.15f}, 24.0f};
    ObjMaterial skin{"swat_skin", {0.72f, 0.55f, 0.44f}, {0.05f, 0.05f, 0.05f}, 8.0f};
    return writeObj(
        folder + "/swat_mesh.obj",
        {{facingForward(figure.uniform), uniform.name}, {facingForward(figure.skin), skin.name}},
        {uniform, skin});
}

bool writeSoldier(const std::string& folder) {
    const HumanFigure figure = buildHumanFigure(40.0f);
    // The texture names here and below must match the files that writeTextures produces.
    M3dMaterialSpec uniform{
        {0.03f, 0.03f, 0.03f}, 0.8f, "soldier_body_diffuse.dds", "soldier_body_normal.dds"};
    M3dMaterialSpec skin{
        {0.04f, 0.04f, 0.04f}, 0.6f, "soldier_head_diffuse.dds", "soldier_head_normal.dds"};
    return writeM3d(folder + "/soldier.m3d", figure, {uniform, skin},
                    {{"Take1", walkClip(figure)}});
}

} // namespace AssetGen
