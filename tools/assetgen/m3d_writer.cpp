/*
 * Writes a figure, its materials and its clips as one text model. writeM3d calls the section
 * writers in file order, all on one memory stream, and then puts the finished text on disk. The
 * two meshes are joined into one vertex list and one triangle list, so the subset, vertex and
 * triangle writers must all visit the uniform first and the skin second. Bones are identified by
 * their skeleton index in the vertices, the offsets, the hierarchy and the clips.
 */
#include "m3d_writer.h"

#include <fstream>
#include <sstream>

namespace AssetGen {

namespace {

std::string triple(Vec3 v) {
    return number(v.x) + " " + number(v.y) + " " + number(v.z);
}

// The counts cover both meshes together and must agree with what the later sections write. Three
// indices make one triangle.
void writeHeader(std::ostream& out, const HumanFigure& figure, size_t materialCount,
                 size_t clipCount) {
    const size_t vertices = figure.uniform.vertices.size() + figure.skin.vertices.size();
    const size_t triangles = (figure.uniform.indices.size() + figure.skin.indices.size()) / 3;
    out << "m3d-model\n#Materials " << materialCount << "\n#Vertices " << vertices
        << "\n#Triangles " << triangles << "\n#Bones " << figure.skeleton.size()
        << "\n#AnimationClips " << clipCount << "\n\n";
}

// The order of the materials matters: the first belongs to the uniform's subset and the second to
// the skin's. Apart from specular, roughness and the two map names, the values are the same for
// each material.
void writeMaterials(std::ostream& out, const std::vector<M3dMaterialSpec>& materials) {
    out << "[Materials]\n";
    for (const M3dMaterialSpec& m : materials) {
        out << "Ambient: 0 0 0\nDiffuse: 1 1 1\nSpecular: " << number(m.specular[0]) << ' '
            << number(m.specular[1]) << ' ' << number(m.specular[2])
            << "\nRoughness: " << number(m.roughness) << "\nReflectivity: 0 0 0\nAlphaClip: 0"
            << "\nEffect: NormalMap\nDiffuseMap: " << m.diffuseMap << "\nNormalMap: " << m.normalMap
            << "\n\n";
    }
}

void writeSubsets(std::ostream& out, const HumanFigure& figure) {
    out << "[Subsets]\n";
    // Running totals give each subset its place in the joined lists. If the uniform had 1000
    // vertices and 600 triangles, the skin would start at vertex 1000 and face 600. Faces are
    // counted in triangles, not indices.
    size_t vertexStart = 0, faceStart = 0, id = 0;
    for (const Mesh* mesh : {&figure.uniform, &figure.skin}) {
        const size_t faces = mesh->indices.size() / 3;
        out << "SubsetID: " << id++ << " VertexStart: " << vertexStart
            << " VertexCount: " << mesh->vertices.size() << " FaceStart: " << faceStart
            << " FaceCount: " << faces << "\n";
        vertexStart += mesh->vertices.size();
        faceStart += faces;
    }
    out << "\n";
}

void writeVertices(std::ostream& out, const HumanFigure& figure) {
    out << "[Vertices]\n";
    for (const Mesh* mesh : {&figure.uniform, &figure.skin}) {
        for (const Vertex& v : mesh->vertices) {
            // The negated handedness and the reversed winding in writeTriangles belong together;
            // changing one alone would break the mirrored form.
            out << "Position: " << triple(v.position) << "\nTangent: " << triple(v.tangent) << ' '
                << number(-v.handedness) << "\nNormal: " << triple(v.normal)
                << "\nTexCoord: " << number(v.u) << ' ' << number(v.v)
                << "\nBlendWeights: " << number(v.weights[0]) << ' ' << number(v.weights[1]) << ' '
                << number(v.weights[2]) << ' ' << number(v.weights[3])
                << "\nBlendIndices: " << v.bones[0] << ' ' << v.bones[1] << ' ' << v.bones[2] << ' '
                << v.bones[3] << "\n\n";
        }
    }
}

void writeTriangles(std::ostream& out, const HumanFigure& figure) {
    out << "[Triangles]\n";
    // Mesh indices start at 0 in each mesh, so base moves the skin's past the uniform's vertices.
    // The written indices therefore count from the start of the whole vertex list and already
    // include the subset's VertexStart.
    size_t base = 0;
    for (const Mesh* mesh : {&figure.uniform, &figure.skin}) {
        for (size_t i = 0; i + 2 < mesh->indices.size(); i += 3) // reversed: see the header
            out << base + mesh->indices[i] << ' ' << base + mesh->indices[i + 2] << ' '
                << base + mesh->indices[i + 1] << "\n";
        base += mesh->vertices.size();
    }
    out << "\n";
}

// The offset of a bone whose bind pose is a pure translation to its joint: a translation back
// from the joint, as a row-vector matrix whose fourth column stands in the label positions.
void writeSkeleton(std::ostream& out, const HumanFigure& figure) {
    out << "[BoneOffsets]\n";
    for (size_t i = 0; i < figure.skeleton.size(); ++i) {
        // Uses the joint's model-space position, not the parent-relative offset found in the
        // clips. A joint at (0, 0.98, 0) gives the last row 0 -0.98 0 1; the negative zeros from
        // the multiplication are written as plain 0 by number.
        const Vec3 p = figure.skeleton[i].position * -1.0f;
        out << "BoneOffset" << i << " 1 0 0 0 0 1 0 0 0 0 1 0 " << triple(p) << " 1\n";
    }
    out << "\n[BoneHierarchy]\n";
    for (size_t i = 0; i < figure.skeleton.size(); ++i)
        out << "ParentIndexOfBone" << i << ": " << figure.skeleton[i].parent << "\n";
    out << "\n";
}

void writeClips(std::ostream& out, const std::vector<std::pair<std::string, Clip>>& clips) {
    out << "[AnimationClips]\n";
    for (const auto& [name, clip] : clips) {
        out << "AnimationClip " << name << "\n{\n";
        // Tracks are labelled by their position in the clip, so a clip must hold one track per
        // bone in skeleton order.
        for (size_t bone = 0; bone < clip.size(); ++bone) {
            out << "\tBone" << bone << " #Keyframes: " << clip[bone].size() << "\n\t{\n";
            for (const Keyframe& key : clip[bone]) {
                out << "\t\tTime: " << number(key.time) << " Pos: " << triple(key.translation)
                    << " Scale: " << triple(key.scale) << " Quat: " << number(key.rotation[0])
                    << ' ' << number(key.rotation[1]) << ' ' << number(key.rotation[2]) << ' '
                    << number(key.rotation[3]) << "\n";
            }
            out << "\t}\n";
        }
        out << "}\n";
    }
}

} // namespace

bool writeM3d(const std::string& path, const HumanFigure& figure,
              const std::vector<M3dMaterialSpec>& materials,
              const std::vector<std::pair<std::string, Clip>>& clips) {
    std::ostringstream out;
    writeHeader(out, figure, materials.size(), clips.size());
    writeMaterials(out, materials);
    writeSubsets(out, figure);
    writeVertices(out, figure);
    writeTriangles(out, figure);
    writeSkeleton(out, figure);
    writeClips(out, clips);
    // The file is opened after the whole text exists, and any earlier content is replaced. Binary
    // mode keeps the line ends as plain newlines on Windows too.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << out.str();
    // A failed open also gives false, since the stream stays in its failed state through the
    // write.
    return static_cast<bool>(file);
}

} // namespace AssetGen
