/*
 * Imports a model file through Assimp and flattens its triangle meshes into one vertex array and
 * one index array, with a material group per mesh. The helpers turn Assimp vertices and materials
 * into plain local values, resolving texture names against a folder on the way. The importer
 * collects these values first and touches the model only once the scene has been read, then binds
 * textures and creates the buffers last. Groups and collected materials are parallel lists, so
 * whatever skips a mesh must skip it in both.
 */
#include "assets/model_import.h"

#include "graphics/graphics_device.h"
#include "graphics/input_layouts.h"
#include "graphics/texture_cache.h"
#include "platform/system/log.h"
#include "simulation/math_functions.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

// The import library is built with its internal assertions on, and a failed one aborts the
// process: a malformed file (an OpenGEX index beyond its vertices, say) would take the engine
// down. This definition takes the place of the library's own (the program's definition wins at
// dynamic link time; it lives here so that every program that imports models links it) and
// throws instead; the importer catches the exception and reports a failed import.
namespace Assimp {
void aiAssertViolation(const char* failedExpression, const char* file, int line) {
    throw std::runtime_error(std::string("the file breaks an assumption of the importer (") +
                             failedExpression + ", " + file + ":" + std::to_string(line) + ")");
}
} // namespace Assimp

namespace Vantor {

namespace {

// The steps every import runs. Validation comes first so that a malformed scene is refused
// before a later step trips over it; sorting by primitive type splits meshes that mix points,
// lines and triangles, of which only the triangles are drawn.
constexpr unsigned importFlags =
    aiProcess_CalcTangentSpace | aiProcess_JoinIdenticalVertices | aiProcess_MakeLeftHanded |
    aiProcess_Triangulate | aiProcess_GenSmoothNormals | aiProcess_PreTransformVertices |
    aiProcess_LimitBoneWeights | aiProcess_ImproveCacheLocality |
    aiProcess_RemoveRedundantMaterials | aiProcess_FindInvalidData | aiProcess_GenUVCoords |
    aiProcess_FlipUVs | aiProcess_FlipWindingOrder | aiProcess_ValidateDataStructure |
    aiProcess_SortByPType;

// In degrees. Where Assimp generates missing normals, faces that meet at a wider angle than this
// keep separate normals, so the edge stays hard; a cube's 90 degree edges are an example.
constexpr float maxSmoothingAngle = 85.0f;

// What a group needs from an Assimp material, copied out so that it can be gathered before the
// model changes and without asking the texture cache for anything. The four plain names get a
// default when the material has no such map; emissive has none, and its absence means that no
// fifth texture is bound.
struct ImportedMaterial {
    std::wstring diffuse;
    std::wstring specular;
    std::wstring roughness;
    std::wstring normal;
    std::optional<std::wstring> emissive;
    // Set when the diffuse name is that of a solid-colour texture made from the material colour.
    std::optional<std::array<uint8_t, 3>> diffuseColour;
    // Becomes the group's first constant row. The w component holds the opacity, which also
    // decides whether the group leaves the deferred pass.
    float4 row0{1, 1, 1, 1};
};

// Triangulated polygons carry an extra marker bit beside the triangle type; it says nothing
// about the face size.
uint32_t indicesPerFace(unsigned primitiveTypes) {
    // The marker bit has to be masked off first, or a triangulated quad mesh would match no case
    // and count zero indices per face.
    switch (primitiveTypes & ~unsigned{aiPrimitiveType_NGONEncodingFlag}) {
    case aiPrimitiveType_POINT:
        return 1;
    case aiPrimitiveType_LINE:
        return 2;
    case aiPrimitiveType_TRIANGLE:
        return 3;
    default:
        return 0;
    }
}

float3 toFloat3(const aiVector3D& v) {
    return {v.x, v.y, v.z};
}

// Missing texture coordinates stay zero because the vertex is value-initialised. A mesh without
// tangents gets a zero tangent with w = 1.
Pos1Norm1Tex1Tan1_Vertex vertexOf(const aiMesh& mesh, unsigned i) {
    Pos1Norm1Tex1Tan1_Vertex vertex{};
    vertex.position = toFloat3(mesh.mVertices[i]);
    vertex.normal = mesh.HasNormals() ? toFloat3(mesh.mNormals[i]) : float3{};
    if (mesh.HasTextureCoords(0))
        vertex.texCoord = {mesh.mTextureCoords[0][i].x, mesh.mTextureCoords[0][i].y};
    vertex.tangent = {0, 0, 0, 1};
    if (mesh.HasTangentsAndBitangents()) {
        vertex.normal = normalize3(vertex.normal);
        const float3 tangent = normalize3(toFloat3(mesh.mTangents[i]));
        // The sign lets a shader rebuild the bitangent as cross(normal, tangent) * w, so the
        // bitangent itself need not be stored. With normal (0, 0, -1) and tangent (1, 0, 0) the
        // cross product is (0, -1, 0); a file bitangent of (0, 1, 0) gives a dot product of -1 and
        // so w = -1, as happens where texture coordinates are mirrored.
        const float handedness =
            dot(cross(vertex.normal, tangent), toFloat3(mesh.mBitangents[i])) >= 0.0f ? 1.0f
                                                                                      : -1.0f;
        vertex.tangent = {tangent.x, tangent.y, tangent.z, handedness};
    }
    return vertex;
}

// Only the first texture of the type is used. Empty means that the material names none, which lets
// the caller pick a default; a named file that cannot be found still yields a path, not the
// default.
std::optional<std::wstring> texturePath(const aiMaterial& material, aiTextureType type,
                                        const std::string& directory) {
    aiString path;
    if (material.GetTextureCount(type) == 0 ||
        material.GetTexture(type, 0, &path) != aiReturn_SUCCESS)
        return std::nullopt;
    return widenBytes(directory + textureFileIn(directory, path.C_Str()));
}

// The characters are taken as unsigned because std::tolower is undefined for negative values other
// than EOF, which bytes above 127 would be in a signed char. Comparison goes byte by byte.
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// The entry of `folder` named `name` in any letter case, or empty.
std::string entryIgnoringCase(const std::filesystem::path& folder, const std::string& name) {
    // With the error code, a folder that cannot be opened gives an empty range instead of an
    // exception, and so an empty result. If two entries differ only in case, the first one listed
    // wins, in an order the standard leaves unspecified.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (const std::string found = entry.path().filename().string();
            sameIgnoringCase(found, name))
            return found;
    return {};
}

// NaN is replaced before the clamp because std::clamp would let it through, and converting NaN to
// an integer is undefined. The product is truncated, not rounded: 0.5 gives 127.5 and so 127.
uint8_t channelByte(float value) {
    return static_cast<uint8_t>(std::clamp(std::isnan(value) ? 0.0f : value, 0.0f, 1.0f) * 255.0f);
}

// A texture map wins over the material colour, and the colour over the default texture.
void setDiffuse(ImportedMaterial& imported, const aiMaterial& material,
                const std::string& directory) {
    if (std::optional<std::wstring> path =
            texturePath(material, aiTextureType_DIFFUSE, directory)) {
        imported.diffuse = *path;
        return;
    }
    aiColor4D colour(0, 0, 0, 0);
    material.Get(AI_MATKEY_COLOR_DIFFUSE, colour);
    // The colour starts at zero, so a material without a diffuse colour and one that is exactly
    // black both take the default texture.
    if (colour.r == 0 && colour.g == 0 && colour.b == 0) {
        imported.diffuse = DefaultTextures::diffuse;
        return;
    }
    // For example, the colour (1, 0.5, 0) becomes the bytes (255, 127, 0). The bytes are kept
    // beside the name because the texture is later requested by colour.
    const std::array<uint8_t, 3> rgb{channelByte(colour.r), channelByte(colour.g),
                                     channelByte(colour.b)};
    imported.diffuse = TextureCache::solidColorName(rgb[0], rgb[1], rgb[2], 255, true);
    imported.diffuseColour = rgb;
}

ImportedMaterial materialOf(const aiMaterial& material, const std::string& directory) {
    ImportedMaterial imported;
    setDiffuse(imported, material, directory);
    imported.specular = texturePath(material, aiTextureType_SPECULAR, directory)
                            .value_or(DefaultTextures::specular);
    // Assimp's shininess slot supplies the roughness map.
    imported.roughness = texturePath(material, aiTextureType_SHININESS, directory)
                             .value_or(DefaultTextures::roughness);
    imported.normal =
        texturePath(material, aiTextureType_NORMALS, directory).value_or(DefaultTextures::normal);
    imported.emissive = texturePath(material, aiTextureType_EMISSIVE, directory);
    float opacity = 0.0f;
    material.Get(AI_MATKEY_OPACITY, opacity);
    imported.row0 = {1, 1, 1, opacity};
    return imported;
}

// A solid-colour texture is made by its colour: no file has its name.
TextureBinding diffuseTexture(TextureCache& cache, const ImportedMaterial& material) {
    if (const auto& rgb = material.diffuseColour)
        return cache.getColorTexture((*rgb)[0], (*rgb)[1], (*rgb)[2]);
    return cache.getTexture(material.diffuse, true);
}

// Appends to the group's texture list, so it must run once on a group that has no textures yet.
// The order of the pushes is the slot order, and emissive comes last so that leaving it out shifts
// no other slot.
void applyMaterial(MaterialGroup& group, const ImportedMaterial& material, TextureCache& cache) {
    group.materialConstants[0] = material.row0;
    group.materialConstants[1] = {0.04f, 0.04f, 0.04f, 0.8f};
    group.materialConstants[2] = {0, 0, 0, 1};
    if (material.row0.w < 1.0f)
        group.deferred = false;
    std::vector<TextureBinding>& pixel = group.pixelTextures();
    pixel.push_back(diffuseTexture(cache, material));
    pixel.push_back(cache.getTexture(material.specular, true));
    pixel.push_back(cache.getTexture(material.roughness, false));
    pixel.push_back(cache.getTexture(material.normal, false));
    if (material.emissive)
        pixel.push_back(cache.getTexture(*material.emissive, true));
}

} // namespace

// Tries the name as written first, then walks it one component at a time. "Textures\Wall.PNG"
// becomes "Textures/Wall.PNG"; if the disk holds "textures/wall.png", the walk matches "textures",
// then "wall.png" inside it, and returns that spelling.
std::string textureFileIn(const std::string& directory, std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    std::error_code error;
    if (std::filesystem::exists(directory + name, error))
        return name;
    std::filesystem::path resolved;
    // `folder` is the place on disk being searched, while `resolved` collects the answer relative
    // to `directory`. An empty directory means the working directory and needs "." here, since an
    // empty path cannot be iterated.
    std::filesystem::path folder = directory.empty() ? "." : directory;
    for (const auto& part : std::filesystem::path(name)) {
        const std::string component = part.string();
        // Directory iteration does not list "." and "..", so they are taken over without a search.
        std::string match = component == "." || component == ".."
                                ? component
                                : entryIgnoringCase(folder, component);
        if (match.empty())
            return name;
        resolved /= match;
        folder /= match;
    }
    return resolved.generic_string();
}

void loadModel(BasicModel<Pos1Norm1Tex1Tan1_Vertex>& model, GraphicsDevice& device,
               const std::string& path) {
    std::string normalised = path;
    std::replace(normalised.begin(), normalised.end(), '\\', '/');
    const size_t lastSlash = normalised.rfind('/');
    // Keeps the slash: "models/crate.obj" gives "models/", and a bare "crate.obj" gives an empty
    // directory.
    const std::string directory =
        lastSlash == std::string::npos ? std::string() : normalised.substr(0, lastSlash + 1);
    importModel(model, device, normalised, directory);
}

void importModel(BasicModel<Pos1Norm1Tex1Tan1_Vertex>& model, GraphicsDevice& device,
                 const std::string& path, std::string directory) {
    // The importer owns the scene and frees it on leaving this function, so everything the model
    // keeps has to be copied out of it.
    Assimp::Importer importer;
    importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, maxSmoothingAngle);
    const aiScene* scene = importer.ReadFile(path, importFlags);
    if (!scene) {
        logError("Failed to import model from file.");
        logError(std::string("Assimp::Importer error message:  ") + importer.GetErrorString());
        return;
    }
    // Texture names are appended directly to the directory. An empty one stays empty, as a lone
    // slash would point at the file system root.
    if (!directory.empty() && directory.back() != '/')
        directory += '/';

    std::vector<Pos1Norm1Tex1Tan1_Vertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<MaterialGroup> groups;
    std::vector<std::optional<ImportedMaterial>> materials; // one per mesh
    unsigned droppedMeshes = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh& mesh = *scene->mMeshes[m];
        // Skipping happens before anything is appended, which keeps groups and materials in step
        // and the offsets free of gaps.
        if ((mesh.mPrimitiveTypes & ~unsigned{aiPrimitiveType_NGONEncodingFlag}) !=
            aiPrimitiveType_TRIANGLE) {
            ++droppedMeshes;
            continue;
        }
        MaterialGroup group;
        group.subsetId = static_cast<uint32_t>(groups.size());
        // Offsets are the array sizes before this mesh is appended, and its indices stay relative
        // to its own first vertex, so a draw has to add baseVertex. After a first mesh of 4
        // vertices and 6 indices, the second has baseVertex 4 and startIndex 6, and its indices
        // still count from 0.
        group.baseVertex = static_cast<uint32_t>(vertices.size());
        group.vertexCount = mesh.mNumVertices;
        group.startIndex = static_cast<uint32_t>(indices.size());
        group.indexCount = mesh.mNumFaces * indicesPerFace(mesh.mPrimitiveTypes);
        groups.push_back(std::move(group));
        for (unsigned i = 0; i < mesh.mNumVertices; ++i)
            vertices.push_back(vertexOf(mesh, i));
        for (unsigned f = 0; f < mesh.mNumFaces; ++f)
            indices.insert(indices.end(), mesh.mFaces[f].mIndices,
                           mesh.mFaces[f].mIndices + mesh.mFaces[f].mNumIndices);
        // A material index out of range is stored as empty, so the mesh keeps its place in the
        // list and later gets plain constants and no textures.
        materials.push_back(
            mesh.mMaterialIndex < scene->mNumMaterials
                ? std::optional(materialOf(*scene->mMaterials[mesh.mMaterialIndex], directory))
                : std::nullopt);
    }

    if (droppedMeshes > 0)
        logError("Point and line meshes are not drawn: " + std::to_string(droppedMeshes) +
                 " left out of '" + path + "'.");

    // From here on the model is changed. The arrays must be in place before the buffers are
    // created from them at the end.
    model.vertices = std::move(vertices);
    model.setIndices(indices);
    model.setMaterialGroups(std::move(groups));
    model.rebuildKeys();
    TextureCache& cache = device.textureCache();
    // materials[g] belongs to group g because both lists grew together in the mesh loop.
    for (size_t g = 0; g < model.materialGroups.size(); ++g) {
        MaterialGroup& group = model.materialGroups[g];
        if (materials[g]) {
            applyMaterial(group, *materials[g], cache);
        } else {
            group.materialConstants[0] = {0, 0, 0, 1};
            group.materialConstants[1] = group.materialConstants[2] = {0, 0, 0, 0};
        }
    }
    model.mesh.inputLayout = InputLayouts::Pos1Norm1Tex1Tan1_Vertex;
    model.createBuffers(device);
}

} // namespace Vantor
