/*
 * Turns a list of parts into a Collada document, built whole in memory and then written to disk in
 * one go. Materials come first, then geometries, then the scene that joins them. The sections find
 * each other through ids made from the mesh and material names plus fixed suffixes, so a suffix
 * changed in one function must change in the others. Mesh names and material names must each be
 * unique among the parts.
 */
#include "collada_writer.h"

#include <fstream>
#include <sstream>

namespace AssetGen {

namespace {

// Writes one vertex attribute as a source element. `get` must fill the first `stride` floats of a
// buffer of three, so the stride cannot exceed 3, and `params` needs one letter per component.
template <typename Get>
void writeSource(std::ostream& out, const std::string& id, const Mesh& mesh, int stride,
                 const char* params, Get get) {
    const size_t count = mesh.vertices.size();
    // This count is of single floats, while the accessor below counts vertices: 4 vertices with
    // stride 3 give 12 here and 4 there.
    out << "        <source id=\"" << id << "\">\n          <float_array id=\"" << id
        << "-array\" count=\"" << count * stride << "\">";
    for (const Vertex& vertex : mesh.vertices) {
        float values[3];
        get(vertex, values);
        for (int i = 0; i < stride; ++i)
            out << ' ' << number(values[i]);
    }
    out << "</float_array>\n          <technique_common>\n            <accessor source=\"#" << id
        << "-array\" count=\"" << count << "\" stride=\"" << stride << "\">";
    // Each character becomes a parameter name of its own, so "ST" gives S and T.
    for (const char* p = params; *p; ++p)
        out << "<param name=\"" << *p << "\" type=\"float\"/>";
    out << "</accessor>\n          </technique_common>\n        </source>\n";
}

void writeGeometry(std::ostream& out, const ColladaPart& part) {
    const std::string& name = part.mesh.name;
    out << "    <geometry id=\"" << name << "-mesh\" name=\"" << name << "\">\n      <mesh>\n";
    writeSource(out, name + "-positions", part.mesh, 3, "XYZ", [](const Vertex& v, float* o) {
        o[0] = v.position.x, o[1] = v.position.y, o[2] = v.position.z;
    });
    writeSource(out, name + "-normals", part.mesh, 3, "XYZ", [](const Vertex& v, float* o) {
        o[0] = v.normal.x, o[1] = v.normal.y, o[2] = v.normal.z;
    });
    // Flips v, since Collada measures it upward from the bottom: 0 becomes 1 and 0.25 becomes
    // 0.75.
    writeSource(out, name + "-uvs", part.mesh, 2, "ST",
                [](const Vertex& v, float* o) { o[0] = v.u, o[1] = 1.0f - v.v; });
    // Collada's VERTEX input must name a vertices element, not the positions source, so this wraps
    // the positions for the triangles below.
    out << "        <vertices id=\"" << name
        << "-vertices\"><input semantic=\"POSITION\" source=\"#" << name
        << "-positions\"/></vertices>\n";
    // The count is of triangles, so 36 indices give 12. The material name here is a symbol, which
    // writeScene binds to the real material.
    out << "        <triangles material=\"" << part.material << "\" count=\""
        << part.mesh.indices.size() / 3 << "\">\n";
    // All three inputs use offset 0, so one index picks position, normal and texture coordinate
    // together. This works because the sources above are written from the same vertices in the
    // same order. Separate offsets would need three indices per corner.
    out << "          <input semantic=\"VERTEX\" source=\"#" << name
        << "-vertices\" offset=\"0\"/>\n          <input semantic=\"NORMAL\" source=\"#" << name
        << "-normals\" offset=\"0\"/>\n          <input semantic=\"TEXCOORD\" source=\"#" << name
        << "-uvs\" offset=\"0\" set=\"0\"/>\n          <p>";
    for (size_t i = 0; i < part.mesh.indices.size(); ++i)
        out << (i ? " " : "") << part.mesh.indices[i];
    out << "</p>\n        </triangles>\n      </mesh>\n    </geometry>\n";
}

void writeMaterials(std::ostream& out, const std::vector<ColladaPart>& parts) {
    out << "  <library_effects>\n";
    for (const ColladaPart& part : parts) {
        // In A_ONE mode an alpha of 1 is opaque, so this states full opacity outright. The asset
        // tests require the importer to find an opacity of exactly 1.
        out << "    <effect id=\"" << part.material
            << "-effect\"><profile_COMMON><technique sid=\"common\">"
            << "<phong><diffuse><color sid=\"diffuse\">" << number(part.colour[0]) << ' '
            << number(part.colour[1]) << ' ' << number(part.colour[2]) << " 1</color></diffuse>"
            << "<transparent opaque=\"A_ONE\"><color>1 1 1 1</color></transparent>"
            << "<transparency><float sid=\"transparency\">1</float></transparency>"
            << "</phong></technique></profile_COMMON></effect>\n";
    }
    out << "  </library_effects>\n  <library_materials>\n";
    // A second pass, because effects and materials live in separate libraries; each material
    // points at its effect by id.
    for (const ColladaPart& part : parts)
        out << "    <material id=\"" << part.material << "\" name=\"" << part.material
            << "\"><instance_effect url=\"#" << part.material << "-effect\"/></material>\n";
    out << "  </library_materials>\n";
}

void writeScene(std::ostream& out, const std::vector<ColladaPart>& parts) {
    out << "  <library_visual_scenes>\n    <visual_scene id=\"Scene\" name=\"Scene\">\n";
    for (const ColladaPart& part : parts) {
        const std::string& name = part.mesh.name;
        // The matrix is the identity, so vertices must already be in scene coordinates.
        // instance_material resolves the symbol used by the triangles to the material's id.
        out << "      <node id=\"" << name << "\" name=\"" << name << "\" type=\"NODE\">"
            << "<matrix sid=\"transform\">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>"
            << "<instance_geometry url=\"#" << name << "-mesh\"><bind_material><technique_common>"
            << "<instance_material symbol=\"" << part.material << "\" target=\"#" << part.material
            << "\"/></technique_common></bind_material></instance_geometry></node>\n";
    }
    out << "    </visual_scene>\n  </library_visual_scenes>\n"
        << "  <scene><instance_visual_scene url=\"#Scene\"/></scene>\n";
}

} // namespace

bool writeCollada(const std::string& path, const std::vector<ColladaPart>& parts) {
    std::ostringstream out;
    // The timestamps are constants so that the same parts give the same bytes on every run; the
    // tests compare generated files byte for byte.
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        << "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
        << "  <asset><created>2000-01-01T00:00:00</created><modified>2000-01-01T00:00:00"
        << "</modified><unit name=\"meter\" meter=\"1\"/><up_axis>Y_UP</up_axis></asset>\n";
    writeMaterials(out, parts);
    out << "  <library_geometries>\n";
    for (const ColladaPart& part : parts)
        writeGeometry(out, part);
    out << "  </library_geometries>\n";
    writeScene(out, parts);
    out << "</COLLADA>\n";
    // Replaces an existing file but does not create folders. Binary mode keeps line ends the same
    // on every platform.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << out.str();
    // A file that could not be opened leaves the stream failed, so the result is false.
    return static_cast<bool>(file);
}

} // namespace AssetGen
