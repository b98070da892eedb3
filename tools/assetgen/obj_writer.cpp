/*
 * Turns parts and materials into Wavefront text, built completely in memory and then written as
 * two files. The geometry refers to its library by bare file name and to each material by string,
 * so ObjPart::material has to equal the name of an ObjMaterial in the same call.
 */
#include "obj_writer.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace AssetGen {

namespace {

bool writeText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    return static_cast<bool>(file);
}

std::string materialLibrary(const std::vector<ObjMaterial>& materials) {
    std::ostringstream out;
    for (const ObjMaterial& m : materials) {
        out << "newmtl " << m.name << "\nKa 0 0 0\nKd " << number(m.diffuse[0]) << ' '
            << number(m.diffuse[1]) << ' ' << number(m.diffuse[2]) << "\nKs "
            << number(m.specular[0]) << ' ' << number(m.specular[1]) << ' ' << number(m.specular[2])
            << "\nNs " << number(m.shininess) << "\nd 1\nillum 2\n\n";
    }
    return out.str();
}

} // namespace

bool writeObj(const std::string& path, const std::vector<ObjPart>& parts,
              const std::vector<ObjMaterial>& materials) {
    const std::filesystem::path objPath(path);
    const std::string library = objPath.stem().string() + ".mtl";
    std::ostringstream out;
    out << "mtllib " << library << "\n";
    // Wavefront indices start at 1 and run on through the whole file. After a first part of 24
    // vertices, index 0 of the second part is written as 25.
    size_t base = 1;
    for (const ObjPart& part : parts) {
        out << "o " << part.mesh.name << "\n";
        for (const Vertex& v : part.mesh.vertices)
            out << "v " << number(v.position.x) << ' ' << number(v.position.y) << ' '
                << number(v.position.z) << "\n";
        for (const Vertex& v : part.mesh.vertices)
            out << "vt " << number(v.u) << ' ' << number(1.0f - v.v) << "\n";
        for (const Vertex& v : part.mesh.vertices)
            out << "vn " << number(v.normal.x) << ' ' << number(v.normal.y) << ' '
                << number(v.normal.z) << "\n";
        out << "usemtl " << part.material << "\ns 1\n";
        // Testing i + 2 skips an incomplete last triangle and copes with an empty list.
        for (size_t i = 0; i + 2 < part.mesh.indices.size(); i += 3) {
            out << 'f';
            for (size_t k = 0; k < 3; ++k) {
                const size_t index = base + part.mesh.indices[i + k];
                // One number serves all three references because each vertex wrote one v, one vt
                // and one vn in the same order.
                out << ' ' << index << '/' << index << '/' << index;
            }
            out << "\n";
        }
        base += part.mesh.vertices.size();
    }
    // The library is written only after the geometry file has succeeded.
    return writeText(path, out.str()) &&
           writeText((objPath.parent_path() / library).string(), materialLibrary(materials));
}

} // namespace AssetGen
