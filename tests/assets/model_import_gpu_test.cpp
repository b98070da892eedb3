// Models read through the import library: the generated scenery and figure, a three-mesh file
// with its materials, and files that cannot be read.

#include "assets/model_import.h"
#include "graphics/graphics_device.h"
#include "graphics/input_layouts.h"
#include "graphics/texture_cache.h"
#include "support/device_application.h"

#include <stb/stb_image_write.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>

namespace Vantor::Testing {
namespace {

using Model = BasicModel<Pos1Norm1Tex1Tan1_Vertex>;
using Messages = std::vector<std::string>;

// There is no check of the log in a TearDown here, because some tests provoke errors. Each test
// compares the logged lines itself, and a new one has to do the same.
class ModelImportTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(application.start()); }

    // Turns a group's bindings back into the names the texture cache knows their views by, in slot
    // order, so tests can compare names instead of pointers.
    std::vector<std::wstring> pixelTextureNames(const MaterialGroup& group) {
        std::vector<std::wstring> names;
        for (const TextureBinding& binding : group.pixelTextures())
            names.push_back(device.textureCache().nameOf(binding.view));
        return names;
    }

    // The groups lie end to end in the shared arrays; each group's indices number its own
    // vertices from 0.
    void expectGroupsTileTheModel(const Model& model) {
        // Running totals of the groups passed so far, which are also where the next group has to
        // begin. Groups of 3, 6 and 3 indices, for example, must start at 0, 3 and 9.
        uint32_t vertices = 0, indices = 0;
        for (const MaterialGroup& group : model.materialGroups) {
            SCOPED_TRACE(group.subsetId);
            EXPECT_EQ(group.baseVertex, vertices);
            EXPECT_EQ(group.startIndex, indices);
            EXPECT_GT(group.indexCount, 0u);
            EXPECT_EQ(group.indexCount % 3, 0u);
            // Starts at the far ends so that the first index replaces both. A smallest index of 0
            // in each group proves local numbering: indices into the whole model would begin at
            // baseVertex in the second group.
            uint32_t smallest = UINT32_MAX, largest = 0;
            for (uint32_t i = group.startIndex; i < group.startIndex + group.indexCount; ++i) {
                // A model keeps its indices in one of the two arrays and leaves the other empty,
                // which is also why the sum of both sizes below is the total.
                const uint32_t index =
                    model.indices16.empty() ? model.indices32.at(i) : model.indices16.at(i);
                smallest = std::min(smallest, index);
                largest = std::max(largest, index);
            }
            EXPECT_EQ(smallest, 0u);
            EXPECT_LT(largest, group.vertexCount);
            vertices += group.vertexCount;
            indices += group.indexCount;
        }
        // With the totals equal to the array sizes, nothing lies behind the last group.
        EXPECT_EQ(vertices, model.vertices.size());
        EXPECT_EQ(indices, model.indices16.size() + model.indices32.size());
    }

    DeviceTestApplication application;
    GraphicsDevice& device = application.device;
};

TEST_F(ModelImportTest, TheGeneratedModelsImportWithoutAnError) {
    // Expected group count and bounding box per file. Equal low and high values, as in the last
    // entry, mean that the bounds are not compared.
    const struct {
        const char* path;
        uint32_t groups;
        float3 low, high;
    } files[] = {
        {"Assets/Models/blockstructure.dae", 3, {-12, -4, -6}, {12, 7, 6}},
        {"Assets/Models/grid_structure.dae", 2, {-8, -13.5f, -0.125f}, {8, 13.5f, 0.125f}},
        {"Assets/Models/swat_mesh.obj", 2, {}, {}},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.path);
        Model model;
        loadModel(model, device, file.path);
        ASSERT_EQ(model.materialGroupCount, file.groups);
        ASSERT_EQ(model.materialGroups.size(), file.groups);
        expectGroupsTileTheModel(model);
        for (const MaterialGroup& group : model.materialGroups) {
            EXPECT_TRUE(group.deferred);
            // The w of row 0 holds the opacity; the material with d 0.5 in the next test arrives
            // here as 0.5.
            EXPECT_EQ(group.materialConstants[0].w, 1.0f);
            EXPECT_EQ(group.materialConstants[1].w, 0.8f);
            EXPECT_EQ(group.materialConstants[2].w, 1.0f);
            // The first four slots are diffuse, specular, roughness and normal. Each needs a view
            // even if the material names no map, so defaults fill the gaps.
            ASSERT_EQ(group.pixelTextures().size(), 4u);
            for (const TextureBinding& binding : group.pixelTextures())
                EXPECT_TRUE(binding.view);
            // The import chooses no programs, so a loaded model enters no queue until programs are
            // set.
            EXPECT_TRUE(group.programs.empty());
        }
        EXPECT_TRUE(model.mesh.vertexBuffer && model.mesh.indexBuffer);
        EXPECT_EQ(model.mesh.inputLayout, InputLayouts::Pos1Norm1Tex1Tan1_Vertex);
        if (file.low.x == file.high.x)
            continue;
        // The box starts inside out so that the first vertex sets both corners. The upper one
        // needs -FLT_MAX, since FLT_MIN is a tiny positive number.
        float3 low{FLT_MAX, FLT_MAX, FLT_MAX}, high{-FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (const auto& v : model.vertices) {
            low = {std::min(low.x, v.position.x), std::min(low.y, v.position.y),
                   std::min(low.z, v.position.z)};
            high = {std::max(high.x, v.position.x), std::max(high.y, v.position.y),
                    std::max(high.z, v.position.z)};
        }
        EXPECT_NEAR(low.x, file.low.x, 1e-4f);
        EXPECT_NEAR(low.y, file.low.y, 1e-4f);
        EXPECT_NEAR(low.z, file.low.z, 1e-4f);
        EXPECT_NEAR(high.x, file.high.x, 1e-4f);
        EXPECT_NEAR(high.y, file.high.y, 1e-4f);
        EXPECT_NEAR(high.z, file.high.z, 1e-4f);
    }
    // The log keeps growing over the loop, so one check at the end covers the three files.
    EXPECT_EQ(application.loggedErrors(), Messages{});
}

// Three meshes with three materials: a plain red colour, a black one with an emissive map and
// a half-transparent textured one. Written with backslashes to show they are accepted.
TEST_F(ModelImportTest, ThreeMeshesBecomeThreeGroupsWithTheirMaterials) {
    const std::filesystem::path folder = application.folder.path();
    // OBJ numbers start at 1 and run on across objects, so the second mesh uses positions 4 to 7.
    // Its face has four corners and must come out as two triangles, 6 indices.
    writeFile(folder / "three.obj", "mtllib three.mtl\n"
                                    "v 0 0 0\nv 0 1 0\nv 1 0 0\n"
                                    "v 2 0 0\nv 2 1 0\nv 3 1 0\nv 3 0 0\n"
                                    "v 5 0 0\nv 5 1 0\nv 6 0 0\n"
                                    "vt 0 0\nvt 0 1\nvt 1 0\nvt 1 1\n"
                                    "o red\nusemtl red\nf 1/1 2/2 3/3\n"
                                    "o glowing\nusemtl glowing\nf 4/1 5/2 6/4 7/3\n"
                                    "o half\nusemtl half\nf 8/1 9/2 10/3\n");
    writeFile(folder / "three.mtl", "newmtl red\nKd 1 0 0\nd 1\n"
                                    "newmtl glowing\nKd 0 0 0\nd 1\nmap_Ke glow.png\n"
                                    "newmtl half\nKd 0 0 1\nd 0.5\nmap_Kd half.png\n");
    const uint8_t pixel[4] = {10, 20, 30, 255};
    // The images are written before the load, because the maps are looked up on disk and a failure
    // would show in the log checked at the end.
    for (const char* name : {"glow.png", "half.png"})
        ASSERT_TRUE(stbi_write_png((folder / name).string().c_str(), 1, 1, 4, pixel, 4));

    std::string path = (folder / "three.obj").string();
    // The names expected below end the folder with a forward slash, so the loader has to convert
    // the separators for them to match.
    std::replace(path.begin(), path.end(), '/', '\\');
    Model model;
    loadModel(model, device, path);
    ASSERT_EQ(model.materialGroups.size(), 3u);
    expectGroupsTileTheModel(model);

    const std::wstring directory = widenBytes(folder.string() + "/");
    // A material without a diffuse map gets a texture made from its colour, and the name spells
    // that colour out: Kd 1 0 0 gives r255, g0, b0.
    const std::wstring red = L"_vn_generated_texture_map_r255_g0_b0_a255_srgb1";
    const std::vector<std::wstring> defaults = {
        DefaultTextures::specular, DefaultTextures::roughness, DefaultTextures::normal};
    // One bit per material, as the order of the groups is not fixed. With three groups, 1 + 2 + 4
    // = 7 is reached only if each material turns up once.
    int seen = 0;
    for (const MaterialGroup& group : model.materialGroups) {
        std::vector<std::wstring> names = pixelTextureNames(group);
        // Has to be fatal, since the next line reads up to names.begin() + 4.
        ASSERT_GE(names.size(), 4u);
        EXPECT_EQ(std::vector<std::wstring>(names.begin() + 1, names.begin() + 4), defaults);
        if (names[0] == red) {
            EXPECT_EQ(names.size(), 4u);
            EXPECT_TRUE(group.deferred);
            EXPECT_EQ(group.indexCount, 3u);
            seen |= 1;
        } else if (names[0] == DefaultTextures::diffuse) {
            // A black colour gives the default diffuse texture instead of a generated one, and the
            // emissive map comes as a fifth binding behind the usual four.
            EXPECT_EQ(names,
                      (std::vector<std::wstring>{DefaultTextures::diffuse, defaults[0], defaults[1],
                                                 defaults[2], directory + L"glow.png"}));
            EXPECT_TRUE(group.deferred);
            EXPECT_EQ(group.indexCount, 6u);
            seen |= 2;
        } else {
            EXPECT_EQ(names[0], directory + L"half.png");
            EXPECT_EQ(names.size(), 4u);
            // An opacity below 1 moves the group from the deferred to the forward path.
            EXPECT_FALSE(group.deferred);
            EXPECT_EQ(group.materialConstants[0].w, 0.5f);
            seen |= 4;
        }
    }
    EXPECT_EQ(seen, 7);
    EXPECT_EQ(application.loggedErrors(), Messages{});
}

// Malformed files among them: an OpenGEX mesh whose index lies beyond its vertices (the import
// library's own assertion used to abort the process) and one whose node has no object.
TEST_F(ModelImportTest, UnreadableFilesLogTwoLinesAndLeaveTheModelAlone) {
    const std::filesystem::path folder = application.folder.path();
    writeFile(folder / "garbage.dae", "<not a model");
    // Two vertices are declared, so 0 and 1 are the valid indices and 5 lies outside.
    writeFile(folder / "index_out_of_range.ogex",
              "GeometryNode { ObjectRef { ref { $geometry1 } } }\n"
              "GeometryObject $geometry1 { Mesh (primitive = \"triangles\") {\n"
              "VertexArray (attrib = \"position\") { float[3] { {0, 0, 0}, {1, 0, 0} } }\n"
              "IndexArray { unsigned_int32[3] { {0, 1, 5} } } } }\n");
    // The node refers to $geometry1, which the file never defines.
    writeFile(folder / "node_without_object.ogex",
              "GeometryNode $node1 { Name {string {\"Box\"}} ObjectRef {ref {$geometry1}} }\n");
    const std::string paths[] = {"Assets/Models/missing.obj", (folder / "garbage.dae").string(),
                                 (folder / "index_out_of_range.ogex").string(),
                                 (folder / "node_without_object.ogex").string()};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        // A fresh model per path, so nothing left from an earlier pass can hide a partial import.
        Model model;
        importModel(model, device, path, "Assets/Models");
        EXPECT_TRUE(model.materialGroups.empty() && model.vertices.empty());
        EXPECT_FALSE(model.mesh.vertexBuffer);
        const Messages errors = application.loggedErrors();
        ASSERT_GE(errors.size(), 2u);
        // The log still holds the lines of earlier paths, so only the last two are compared.
        EXPECT_EQ(errors[errors.size() - 2], "Failed to import model from file.");
        // Searching backwards from position 0 can only match at the start, so this tests for a
        // prefix. The next check wants text behind it, the library's own message.
        EXPECT_EQ(errors.back().rfind("Assimp::Importer error message:  ", 0), 0u);
        EXPECT_GT(errors.back().size(), std::string("Assimp::Importer error message:  ").size());
    }
    // Exactly two lines for each of the four paths, 8 in all, so no failure may log anything
    // extra.
    EXPECT_EQ(application.loggedErrors().size(), 2 * std::size(paths));
}

// A mesh that mixes a point, a line and a triangle: the triangle is drawn as a triangle, the
// point and the line are left out with one line in the log (before, the three faces were drawn
// as one group of three indices per face, the line's two indices and the point's one among them).
TEST_F(ModelImportTest, PointsAndLinesAreLeftOutAndTrianglesKept) {
    const std::filesystem::path folder = application.folder.path();
    writeFile(folder / "mixed.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\np 1\nl 1 2\nf 1 2 3\n");
    Model model;
    importModel(model, device, (folder / "mixed.obj").string(), folder.string());
    ASSERT_EQ(model.materialGroups.size(), 1u);
    EXPECT_EQ(model.materialGroups[0].indexCount, 3u);
    // No vertices are kept for the point and the line: the triangle's own three are all the group
    // counts.
    EXPECT_EQ(model.materialGroups[0].vertexCount, 3u);
    const Messages errors = application.loggedErrors();
    // Both dropped faces share a single line, which gives their number as 2.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Point and line meshes are not drawn: 2 left out"), std::string::npos)
        << errors[0];
}

} // namespace
} // namespace Vantor::Testing
