/*
 * Reads the generated textures and models back and holds them to what the scene needs: texel
 * format, mip chains, alpha, normals, size, winding, materials and animation. The paths are
 * relative, so the working directory decides which files are examined. loadTexture and import
 * report a load failure and still return, with an empty result, so a test that goes on to use a
 * scene has to assert on it first. The last test runs the generator again into a temporary folder
 * and compares its output with the files the other tests read.
 */
#include "assets/m3d_reader.h"
#include "platform/toolkit/dds.h"

#include "support/test_application.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

// The generated assets, read back through the engine's own readers and through Assimp. Tests
// run in the runtime directory, where the build has written them.
namespace Vantor {
namespace {

namespace F = Platform::TextureFormat;
using Platform::DdsFile;
using Platform::loadDdsFile;

const std::string textures = "Assets/Textures/";
const std::string models = "Assets/Models/";

// Counts the levels down to a single texel, halving with integer division: 512 gives 10 levels,
// 256 gives 9 and 4 gives 3.
uint32_t fullMipCount(uint32_t size) {
    uint32_t levels = 1;
    for (; size > 1; size /= 2)
        ++levels;
    return levels;
}

// With `srgb` the loader is asked for the sRGB form of the same file. A failed load counts as a
// test failure with the loader's reason, but the test carries on with an empty DdsFile.
DdsFile loadTexture(const std::string& name, bool srgb = false) {
    std::string problem;
    std::optional<DdsFile> file = loadDdsFile(textures + name, srgb, &problem);
    EXPECT_TRUE(file) << name << ": " << problem;
    return file ? std::move(*file) : DdsFile{};
}

// The texels of mip level `mip` of an RGBA8 texture, four bytes each.
std::span<const uint8_t> texels(const DdsFile& file, size_t mip) {
    // The span points into `file.bytes`, so the DdsFile has to outlive it; callers keep the file
    // in a local for that reason. A level that does not exist makes at() throw instead of reading
    // past the table.
    const Platform::TextureSubresource& s = file.description.subresources.at(mip);
    return {file.bytes.data() + s.offset, s.size};
}

TEST(GeneratedAssets, TexturesAreRgbaWithFullMipChains) {
    // One size per name is enough because the textures are square; it is compared with both width
    // and height.
    const std::pair<const char*, uint32_t> expected[] = {
        {"cement_diffuse.dds", 512},
        {"cement_normal.dds", 512},
        {"stonewall2_diffuse.dds", 512},
        {"stonewall2_normal.dds", 512},
        {"wirefence_diffuse.dds", 256},
        {"linotoil_diffuse.dds", 512},
        {"linotoil_normal.dds", 512},
        {"white.dds", 4},
        {"green.dds", 4},
        {"red.dds", 4},
        {"blue.dds", 4},
        {"black.dds", 4},
        {"lensdirt.dds", 512},
        {"lensstar.dds", 256},
        {"soldier_body_diffuse.dds", 256},
        {"soldier_body_normal.dds", 256},
        {"soldier_head_diffuse.dds", 256},
        {"soldier_head_normal.dds", 256},
    };
    for (const auto& [name, size] : expected) {
        SCOPED_TRACE(name);
        const DdsFile file = loadTexture(name);
        const Platform::TextureDescription& d = file.description;
        EXPECT_EQ(d.format, F::R8G8B8A8_UNORM);
        EXPECT_EQ(d.width, size);
        EXPECT_EQ(d.height, size);
        EXPECT_EQ(d.dimension, Platform::TextureDimension::Texture2D);
        EXPECT_EQ(d.arraySize, 1u);
        EXPECT_EQ(d.mipLevels, fullMipCount(size));
        EXPECT_EQ(d.subresources.back().width, 1u);
        // The last level has to end exactly at the end of the data, so a file with missing or
        // leftover bytes fails here.
        EXPECT_EQ(d.subresources.back().offset + d.subresources.back().size, file.bytes.size());
        // Colour space is chosen by the caller at load time: the same file reads as UNORM above
        // and as sRGB here.
        EXPECT_EQ(loadTexture(name, true).description.format, F::R8G8B8A8_UNORM_SRGB);
    }
}

TEST(GeneratedAssets, ColourTexturesArePlainInEveryLevel) {
    const std::pair<const char*, std::array<uint8_t, 4>> colours[] = {
        {"white.dds", {255, 255, 255, 255}}, {"black.dds", {0, 0, 0, 255}},
        {"red.dds", {255, 0, 0, 255}},       {"green.dds", {0, 255, 0, 255}},
        {"blue.dds", {0, 0, 255, 255}},
    };
    for (const auto& [name, rgba] : colours) {
        SCOPED_TRACE(name);
        const DdsFile file = loadTexture(name);
        for (size_t mip = 0; mip < file.description.mipLevels; ++mip) {
            const std::span<const uint8_t> level = texels(file, mip);
            // The bytes run r, g, b, a, so i % 4 picks the channel: byte 6 is the blue of the
            // second texel. The assertion ends the test at the first wrong byte rather than
            // reporting each one.
            for (size_t i = 0; i < level.size(); ++i)
                ASSERT_EQ(level[i], rgba[i % 4]) << "mip " << mip << " byte " << i;
        }
    }
}

TEST(GeneratedAssets, TheFenceHasHardEdgedHoles) {
    // The fence counts as hard-edged when each top-level alpha is either 0 or 255, with nothing
    // between. Only the largest level is held to this.
    const DdsFile fence = loadTexture("wirefence_diffuse.dds");
    size_t holes = 0, wire = 0, other = 0;
    const std::span<const uint8_t> top = texels(fence, 0);
    // Starts at byte 3 and steps by 4 to visit alpha alone. At 256 x 256 there are 65536 texels,
    // so more than 32768 must be holes and more than 6553 wire.
    for (size_t i = 3; i < top.size(); i += 4)
        (top[i] == 0 ? holes : top[i] == 255 ? wire : other)++;
    const size_t total = top.size() / 4;
    EXPECT_EQ(other, 0u);
    EXPECT_GT(holes, total / 2);
    EXPECT_GT(wire, total / 10);
}

TEST(GeneratedAssets, NormalMapsHoldUnitVectorsFacingOut) {
    for (const char* name : {"cement_normal.dds", "stonewall2_normal.dds", "linotoil_normal.dds",
                             "soldier_body_normal.dds", "soldier_head_normal.dds"}) {
        SCOPED_TRACE(name);
        const DdsFile file = loadTexture(name);
        // The largest and the smallest level stand for the chain; the smallest is a single texel,
        // so the loop below runs once for it.
        for (size_t mip : {size_t{0}, size_t{file.description.mipLevels - 1}}) {
            const std::span<const uint8_t> level = texels(file, mip);
            // Samples every 61st texel to keep the test quick. As 61 is odd and the widths are
            // powers of two, the samples move across the columns instead of falling on the same
            // few.
            for (size_t i = 0; i < level.size(); i += 4 * 61) {
                // Maps a byte to -1..1: 0 gives -1 and 255 gives 1. No byte gives exactly 0 (128
                // gives about 0.004), which is one reason the length check needs a tolerance.
                const float x = level[i] / 127.5f - 1, y = level[i + 1] / 127.5f - 1,
                            z = level[i + 2] / 127.5f - 1;
                EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), 1.0f, 0.03f);
                // A z above 0.3 keeps the normal within about 72 degrees of straight out of the
                // surface.
                EXPECT_GT(z, 0.3f);
            }
        }
    }
}

TEST(GeneratedAssets, TheSoldierIsAHumanWithAWalkCycle) {
    const std::optional<M3dReadResult> read = readM3dFile(models + "soldier.m3d");
    ASSERT_TRUE(read);
    ASSERT_EQ(read->status, M3dStatus::Complete) << read->problem;
    const M3dRepairs& repairs = read->repairs;
    // The status alone is not enough here: the reader's repair counts must also add up to zero, so
    // the file has to be right as written.
    EXPECT_EQ(repairs.boneIndices + repairs.triangles + repairs.subsets + repairs.emptyTracks +
                  repairs.droppedClips,
              0u);
    const M3dModel& model = read->model;
    const M3dAnimationData& animation = model.animationData;
    EXPECT_GE(animation.parents.size(), 15u);
    // The engine's skeleton limit; a figure with more bones must not be generated.
    EXPECT_LE(animation.parents.size(), maxSkeletonBones);

    // Standing on y = 0, about 1.8 units tall at the 1/40 scale the scene draws it with.
    float low = FLT_MAX, high = -FLT_MAX;
    for (const auto& v : model.vertices) {
        low = std::min(low, v.position.y);
        high = std::max(high, v.position.y);
    }
    // 0.025 is the 1/40 scale, so in file units the lowest vertex lies within 0.8 of zero and the
    // highest between 64 and 80.
    EXPECT_NEAR(low * 0.025f, 0.0f, 0.02f);
    EXPECT_GT(high * 0.025f, 1.6f);
    EXPECT_LT(high * 0.025f, 2.0f);

    // Drawn with a mirroring scale, so the file winds inward: the signed volume is negative.
    double volume = 0;
    for (size_t t = 0; t < model.indices.size(); t += 3) {
        const float3 a = model.vertices[model.indices[t]].position;
        const float3 b = model.vertices[model.indices[t + 1]].position;
        const float3 c = model.vertices[model.indices[t + 2]].position;
        // Adds a · (b × c), six times the signed volume of the tetrahedron between the triangle
        // and the origin. Over a closed surface the parts outside the body cancel. Only the sign
        // is tested, so the sum is not divided by six.
        volume += a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) +
                  a.z * (b.x * c.y - b.y * c.x);
    }
    EXPECT_LT(volume, 0.0);

    // Two subsets covering all vertices and triangles, their textures written beside them.
    ASSERT_EQ(model.subsets.size(), 2u);
    EXPECT_EQ(model.subsets[1].baseVertex + model.subsets[1].vertexCount, model.vertices.size());
    EXPECT_EQ(model.subsets[1].startIndex + model.subsets[1].indexCount, model.indices.size());
    for (const M3dMaterial& material : model.materials) {
        // Diffuse maps are colour and load as sRGB; normal maps hold directions and must stay
        // linear.
        EXPECT_TRUE(loadDdsFile(textures + material.diffuseMap, true)) << material.diffuseMap;
        EXPECT_TRUE(loadDdsFile(textures + material.normalMap, false)) << material.normalMap;
    }

    // "Take1" loops over one second: every bone ends where it starts.
    ASSERT_TRUE(animation.clips.count("Take1"));
    const M3dAnimationClip& walk = animation.clips.at("Take1");
    // One track per bone, so a bone without a track fails before the tracks are examined.
    ASSERT_EQ(walk.size(), animation.parents.size());
    float end = 0;
    bool moves = false;
    for (const M3dBoneAnimation& track : walk) {
        // The loop check compares the first key with the last, which says something only when they
        // are two different keys.
        ASSERT_GE(track.size(), 2u);
        EXPECT_TRUE(std::is_sorted(track.begin(), track.end(),
                                   [](const auto& a, const auto& b) { return a.time < b.time; }));
        // Keeps the latest key time of all the tracks, so the clip's length is that of its longest
        // track.
        end = std::max(end, track.back().time);
        EXPECT_FLOAT_EQ(track.front().rotation.x, track.back().rotation.x);
        EXPECT_FLOAT_EQ(track.front().translation.y, track.back().translation.y);
        // A figure frozen in one pose would pass the checks above. At least one key must therefore
        // turn away from the first key of its track.
        for (const M3dKeyframe& key : track)
            moves = moves || std::abs(key.rotation.x - track.front().rotation.x) > 0.1f;
    }
    EXPECT_FLOAT_EQ(end, 1.0f);
    EXPECT_TRUE(moves);
}

// Imports the way the engine's model importer does: left-handed, clockwise, v downward.
constexpr unsigned importFlags = 0x1861B4F;

// An imported scene with its bounds and volume. The importer owns the scene, so `scene` is valid
// only while `importer` lives; holding the importer by pointer lets the struct be returned by
// value without moving the importer itself.
struct Imported {
    std::unique_ptr<Assimp::Importer> importer = std::make_unique<Assimp::Importer>();
    const aiScene* scene = nullptr;
    // The bounds start inside out, so the first vertex replaces both. A model that fails to load
    // keeps these extremes.
    aiVector3D low{FLT_MAX, FLT_MAX, FLT_MAX}, high{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    double volume = 0; // signed, from cross(b - a, c - a): positive when faces wind outward
};

Imported import(const std::string& name) {
    Imported out;
    // Has to be set before ReadFile, which does the post-processing. Where Assimp generates
    // normals, faces meeting at more than 85 degrees keep a hard edge, so the right-angled corners
    // of a box stay sharp.
    out.importer->SetPropertyFloat("PP_GSN_MAX_SMOOTHING_ANGLE", 85.0f);
    out.scene = out.importer->ReadFile(models + name, importFlags);
    EXPECT_TRUE(out.scene) << out.importer->GetErrorString();
    for (unsigned m = 0; out.scene && m < out.scene->mNumMeshes; ++m) {
        const aiMesh* mesh = out.scene->mMeshes[m];
        // Positions are taken as the mesh stores them; no node transform is applied here.
        for (unsigned i = 0; i < mesh->mNumVertices; ++i) {
            const aiVector3D& p = mesh->mVertices[i];
            out.low = {std::min(out.low.x, p.x), std::min(out.low.y, p.y),
                       std::min(out.low.z, p.z)};
            out.high = {std::max(out.high.x, p.x), std::max(out.high.y, p.y),
                        std::max(out.high.z, p.z)};
        }
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const unsigned* i = mesh->mFaces[f].mIndices;
            // On Assimp vectors ^ is the cross product and * the dot product. Three indices are
            // read per face, so the faces must be triangles. As with the soldier the sum is six
            // times the volume, and it runs over all the meshes.
            out.volume += mesh->mVertices[i[0]] * (mesh->mVertices[i[1]] ^ mesh->mVertices[i[2]]);
        }
    }
    return out;
}

// Compares each axis on its own, so a failure names the axis and the side that is off. The
// tolerance is in the model's own units.
void expectBounds(const Imported& model, aiVector3D low, aiVector3D high, float tolerance) {
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(model.low[k], low[k], tolerance) << "axis " << k;
        EXPECT_NEAR(model.high[k], high[k], tolerance) << "axis " << k;
    }
}

TEST(GeneratedAssets, AssimpReadsTheSceneryAndTheFigure) {
    const struct {
        const char* name;
        unsigned meshes;
    } files[] = {{"blockstructure.dae", 3}, {"grid_structure.dae", 2}, {"swat_mesh.obj", 2}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const Imported model = import(file.name);
        ASSERT_TRUE(model.scene);
        ASSERT_EQ(model.scene->mNumMeshes, file.meshes);
        std::set<unsigned> materials;
        for (unsigned m = 0; m < model.scene->mNumMeshes; ++m) {
            const aiMesh* mesh = model.scene->mMeshes[m];
            // The field is a bit mask, so equality rules out stray points and lines as well as
            // requiring triangles.
            EXPECT_EQ(mesh->mPrimitiveTypes, unsigned{aiPrimitiveType_TRIANGLE});
            EXPECT_TRUE(mesh->HasNormals() && mesh->HasTangentsAndBitangents());
            EXPECT_TRUE(mesh->HasTextureCoords(0));
            const aiMaterial* material = model.scene->mMaterials[mesh->mMaterialIndex];
            float opacity = 0;
            // Get fails when the file states no opacity, so the material has to carry the value
            // explicitly.
            EXPECT_EQ(material->Get(AI_MATKEY_OPACITY, opacity), aiReturn_SUCCESS);
            EXPECT_EQ(opacity, 1.0f); // drawn in the deferred pass
            aiColor4D diffuse;
            EXPECT_EQ(material->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse), aiReturn_SUCCESS);
            EXPECT_GT(diffuse.r + diffuse.g + diffuse.b, 0.0f);
            materials.insert(mesh->mMaterialIndex);
        }
        // The set drops repeats, so equal counts mean that no two meshes share a material.
        EXPECT_EQ(materials.size(), file.meshes);
        EXPECT_GT(model.volume, 0.0);
    }
    // No assertion on the scene is needed here: a failed import leaves the bounds at their
    // starting extremes, which miss these numbers.
    expectBounds(import("blockstructure.dae"), {-12, -4, -6}, {12, 7, 6}, 1e-4f);
    expectBounds(import("grid_structure.dae"), {-8, -13.5f, -0.125f}, {8, 13.5f, 0.125f}, 1e-4f);
    const Imported swat = import("swat_mesh.obj"); // drawn at scale 0.045
    // At 0.045 the figure's top has to lie between about 35.6 and 44.4 file units.
    EXPECT_NEAR(swat.low.y * 0.045f, 0.0f, 0.02f);
    EXPECT_GT(swat.high.y * 0.045f, 1.6f);
    EXPECT_LT(swat.high.y * 0.045f, 2.0f);
}

TEST(GeneratedAssets, GenerationIsDeterministic) {
    Testing::TempFolder folder;
    const std::string generator = VANTOR_RUNTIME_DIR "/../tools/vantor_assetgen";
    // Stops here when the generator fails, since there would be no complete output to compare. The
    // quotes keep paths with spaces whole.
    ASSERT_EQ(std::system(("'" + generator + "' '" + folder.path().string() + "'").c_str()), 0);
    size_t compared = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
        if (!entry.is_regular_file())
            continue;
        // The generator's folder mirrors Assets, so Textures/white.dds in the temporary folder is
        // compared with Assets/Textures/white.dds.
        const auto relative = std::filesystem::relative(entry.path(), folder.path());
        EXPECT_EQ(Testing::readFile(entry.path()), Testing::readFile("Assets" / relative))
            << relative;
        ++compared;
    }
    // Without the count an empty output folder would pass. The number has to change whenever the
    // generator writes more or fewer files.
    EXPECT_EQ(compared, 23u);
}

} // namespace
} // namespace Vantor
