/*
 * Loads a bitmap font from a binary file, checks it, and turns UTF-8 text into positioned quads or
 * draw calls. The path constructor reads the header, compares the file's real size with the size
 * the header implies, then parses the glyph records and the atlas in one forward pass. The glyph
 * list must stay sorted by code point, since lookups are binary searches over it. Measuring and
 * layout share one pen walk, so they agree on line breaks and advances. The device constructor
 * runs the path constructor first and then uploads the pixels.
 */
#include "platform/toolkit/sprite_font.h"

#include "platform/toolkit/sprite_batch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>

namespace Vantor {

namespace {

// Looked up like other characters, so a font without a glyph for it shows its default glyph.
constexpr char32_t replacementCharacter = 0xFFFD;

[[noreturn]] void refuse(const std::filesystem::path& path, const std::string& reason) {
    throw std::runtime_error("Invalid sprite font " + path.string() + ": " + reason);
}

// Little-endian fields from a buffer whose size has been checked against the header.
class FieldReader {
public:
    // Keeps a view and no copy, so the bytes must outlive the reader.
    FieldReader(std::span<const uint8_t> bytes) : bytes(bytes) {}

    uint16_t u16() {
        auto field = take(2);
        return static_cast<uint16_t>(field[0] | field[1] << 8);
    }
    uint32_t u32() {
        auto field = take(4);
        // Each byte is widened before its shift, as a byte of 0x80 or more shifted by 24 would not
        // fit the signed int it is otherwise promoted to.
        return uint32_t(field[0]) | uint32_t(field[1]) << 8 | uint32_t(field[2]) << 16 |
               uint32_t(field[3]) << 24;
    }
    float f32() { return std::bit_cast<float>(u32()); }
    // Returns a view of the next count bytes and moves past them. The numeric readers all come
    // through here, so this one bounds check covers them.
    std::span<const uint8_t> take(size_t count) {
        // The position never exceeds the size, so this subtraction cannot wrap, whereas position +
        // count could for a huge count.
        if (count > bytes.size() - position)
            throw std::out_of_range("sprite font field past the end of its buffer");
        auto field = bytes.subspan(position, count);
        position += count;
        return field;
    }

private:
    std::span<const uint8_t> bytes;
    size_t position = 0;
};

struct Header {
    uint32_t atlasWidth = 0;
    uint32_t atlasHeight = 0;
    float lineSpacing = 0.0f;
    char32_t defaultCharacter = 0;
    uint32_t glyphCount = 0;

    // Bytes that must follow the header: the glyph records plus one byte per atlas pixel. Two
    // glyphs and a 64 by 32 atlas give 48 + 2048 = 2096.
    uint64_t bodySize() const {
        return uint64_t(glyphCount) * SpriteFontFile::glyphRecordSize +
               uint64_t(atlasWidth) * atlasHeight;
    }
};

// A short read gives a shorter vector instead of an error, so callers compare the size.
std::vector<uint8_t> readBytes(std::ifstream& file, uint64_t count) {
    std::vector<uint8_t> bytes(count);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    if (static_cast<uint64_t>(file.gcount()) != count)
        bytes.resize(static_cast<size_t>(file.gcount()));
    return bytes;
}

Header parseHeader(std::span<const uint8_t> bytes, const std::filesystem::path& path) {
    if (bytes.size() < SpriteFontFile::headerSize)
        refuse(path, "truncated header");
    FieldReader reader(bytes);
    if (std::memcmp(reader.take(4).data(), SpriteFontFile::magic, 4) != 0)
        refuse(path, "wrong magic");
    if (uint32_t version = reader.u32(); version != SpriteFontFile::version)
        refuse(path, "unsupported version " + std::to_string(version));
    Header header;
    header.atlasWidth = reader.u32();
    header.atlasHeight = reader.u32();
    header.lineSpacing = reader.f32();
    header.defaultCharacter = reader.u32();
    header.glyphCount = reader.u32();
    auto validDimension = [](uint32_t d) {
        return d >= 1 && d <= SpriteFontFile::maxAtlasDimension;
    };
    // Bounding both sides caps the atlas at 16384 * 16384 = 268435456 bytes.
    if (!validDimension(header.atlasWidth) || !validDimension(header.atlasHeight))
        refuse(path, "atlas size out of range");
    // A NaN would slip past the <= comparison, so finiteness is tested on its own.
    if (!std::isfinite(header.lineSpacing) || header.lineSpacing <= 0.0f)
        refuse(path, "line spacing not positive");
    // Code points are unique in the file, so there cannot be more glyphs than the 0x110000
    // possible code points.
    if (header.glyphCount == 0 || header.glyphCount > SpriteFontFile::maxCodePoint + 1)
        refuse(path, "glyph count out of range");
    return header;
}

SpriteFont::Glyph parseGlyph(FieldReader& reader, const Header& header,
                             const std::filesystem::path& path) {
    SpriteFont::Glyph glyph;
    glyph.character = reader.u32();
    glyph.source.x = reader.u16();
    glyph.source.y = reader.u16();
    glyph.source.width = reader.u16();
    glyph.source.height = reader.u16();
    glyph.offsetX = reader.f32();
    glyph.offsetY = reader.f32();
    glyph.advance = reader.f32();
    if (glyph.character > SpriteFontFile::maxCodePoint)
        refuse(path, "code point out of range");
    // The coordinates come from 16-bit fields held in 32 bits, so the sums cannot wrap. A
    // rectangle may touch the edge: x 60 with width 4 fits an atlas 64 wide.
    if (glyph.source.x + glyph.source.width > header.atlasWidth ||
        glyph.source.y + glyph.source.height > header.atlasHeight)
        refuse(path, "glyph rectangle outside the atlas");
    if (!std::isfinite(glyph.offsetX) || !std::isfinite(glyph.offsetY) ||
        !std::isfinite(glyph.advance))
        refuse(path, "glyph metrics not finite");
    return glyph;
}

// Decodes one UTF-8 sequence from the front of text and removes it; malformed bytes decode
// to U+FFFD one byte at a time.
char32_t takeCodePoint(std::string_view& text) {
    // Reads the first byte at once, so text must not be empty; forEachGlyph checks that.
    auto lead = static_cast<uint8_t>(text[0]);
    // Continuation bytes 0x80 to 0xBF and the leads 0xC0 and 0xC1, which could only start overlong
    // forms, get length 0.
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 1) {
        text.remove_prefix(1);
        return lead;
    }
    if (length == 0 || length > text.size() || lead > 0xF4) {
        text.remove_prefix(1);
        return replacementCharacter;
    }
    // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes.
    // For E2 82 AC the lead gives 2, and the loop makes it 0x82 and then 0x20AC.
    char32_t codePoint = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        auto next = static_cast<uint8_t>(text[i]);
        // Dropping just the lead leaves the unexpected byte for the next call, so a newline after
        // a cut-off sequence still breaks the line.
        if ((next & 0xC0) != 0x80) {
            text.remove_prefix(1);
            return replacementCharacter;
        }
        codePoint = codePoint << 6 | (next & 0x3F);
    }
    // Indexed by sequence length; a smaller value is an overlong form. E0 80 80 decodes to 0,
    // which is below 0x800, and is rejected.
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    bool valid = codePoint >= smallest[length] && codePoint <= SpriteFontFile::maxCodePoint &&
                 (codePoint < 0xD800 || codePoint > 0xDFFF);
    text.remove_prefix(valid ? length : 1);
    return valid ? codePoint : replacementCharacter;
}

} // namespace

SpriteFont::SpriteFont(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("Cannot open sprite font " + path.string());
    std::vector<uint8_t> headerBytes = readBytes(file, SpriteFontFile::headerSize);
    Header header = parseHeader(headerBytes, path);

    file.seekg(0, std::ios::end);
    auto fileSize = static_cast<uint64_t>(file.tellg());
    // Compared before the body is allocated, so a corrupt header cannot ask for more memory than
    // the file has bytes.
    if (!file || fileSize != SpriteFontFile::headerSize + header.bodySize())
        refuse(path, "file size does not match its header");
    file.seekg(SpriteFontFile::headerSize);
    std::vector<uint8_t> body = readBytes(file, header.bodySize());
    if (body.size() != header.bodySize())
        refuse(path, "truncated");

    FieldReader reader(body);
    glyphList.reserve(header.glyphCount);
    for (uint32_t i = 0; i < header.glyphCount; ++i) {
        glyphList.push_back(parseGlyph(reader, header, path));
        // Strict order rules out duplicates and is what the binary searches rely on.
        if (i > 0 && glyphList[i - 1].character >= glyphList[i].character)
            refuse(path, "glyphs not in ascending code-point order");
    }
    // Checked first because findGlyph would answer a missing character with the glyph at
    // defaultIndex, still 0 here, and hide the error.
    if (!containsCharacter(header.defaultCharacter))
        refuse(path, "no glyph for the default character");
    defaultIndex = static_cast<size_t>(&findGlyph(header.defaultCharacter) - glyphList.data());

    // The loop has consumed exactly the glyph records, so the rest of the body is the atlas.
    auto atlas = reader.take(size_t(header.atlasWidth) * header.atlasHeight);
    pixels.assign(atlas.begin(), atlas.end());
    width = header.atlasWidth;
    height = header.atlasHeight;
    spacing = header.lineSpacing;
}

bool SpriteFont::containsCharacter(char32_t character) const {
    return std::ranges::binary_search(glyphList, character, {}, &Glyph::character);
}

const SpriteFont::Glyph& SpriteFont::findGlyph(char32_t character) const {
    auto found = std::ranges::lower_bound(glyphList, character, {}, &Glyph::character);
    if (found == glyphList.end() || found->character != character)
        return glyphList[defaultIndex];
    return *found;
}

// Calls visit(glyph, penX, lineTop) for every character of text, with the pen relative to the
// text's origin; '\n' starts the next line and '\r' is skipped.
template <typename GlyphVisitor>
void SpriteFont::forEachGlyph(std::string_view text, GlyphVisitor&& visit) const {
    float penX = 0.0f;
    float lineTop = 0.0f;
    while (!text.empty()) {
        char32_t character = takeCodePoint(text);
        if (character == U'\n') {
            penX = 0.0f;
            lineTop += spacing;
            continue;
        }
        if (character == U'\r')
            continue;
        const Glyph& glyph = findGlyph(character);
        visit(glyph, penX, lineTop);
        // Moves after the visit, so visit sees where the glyph starts: advances of 10 and 12 put
        // two glyphs at 0 and 10 and leave the pen at 22.
        penX += glyph.advance;
    }
}

float2 SpriteFont::measureString(std::string_view text) const {
    if (text.empty())
        return {0.0f, 0.0f};
    float widest = 0.0f;
    forEachGlyph(text, [&](const Glyph& glyph, float penX, float) {
        // An advance may be negative, so the maximum is taken at each glyph and not just at the
        // end of a line.
        widest = std::max(widest, penX + glyph.advance);
    });
    // Counting bytes is enough, as 0x0A never occurs inside a multi-byte UTF-8 sequence. A
    // trailing newline adds a line: one letter and a newline with spacing 20 measure 40 high.
    auto lines = static_cast<float>(std::ranges::count(text, '\n') + 1);
    return {widest, lines * spacing};
}

void SpriteFont::layoutString(std::string_view text, float2 position,
                              std::vector<GlyphQuad>& quads) const {
    forEachGlyph(text, [&](const Glyph& glyph, float penX, float lineTop) {
        // A glyph with an empty box gives no quad, but the walk still adds its advance.
        if (glyph.source.width == 0 || glyph.source.height == 0)
            return;
        ScreenRect screen{position.x + penX + glyph.offsetX, position.y + lineTop + glyph.offsetY,
                          static_cast<float>(glyph.source.width),
                          static_cast<float>(glyph.source.height)};
        quads.push_back({screen, glyph.source});
    });
}

std::vector<GlyphQuad> SpriteFont::layoutString(std::string_view text, float2 position) const {
    std::vector<GlyphQuad> quads;
    layoutString(text, position, quads);
    return quads;
}

SpriteFont::SpriteFont(ID3D11Device* device, const std::filesystem::path& path) : SpriteFont(path) {
    D3D11_TEXTURE2D_DESC desc;
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8_UNORM;
    desc.Usage = D3D11_USAGE_IMMUTABLE;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    D3D11_SUBRESOURCE_DATA data;
    data.pSysMem = pixels.data();
    // One byte per pixel and no row padding, so the row pitch equals the width.
    data.SysMemPitch = width;
    // This reference ends with the constructor; the view holds its own and keeps the texture
    // alive.
    ComPtr<ID3D11Texture2D> atlas;
    if (!device || FAILED(device->CreateTexture2D(&desc, &data, atlas.put())) ||
        FAILED(device->CreateShaderResourceView(atlas.get(), nullptr, atlasView.put())))
        throw std::runtime_error("Cannot create the atlas texture of sprite font " + path.string());
}

void SpriteFont::drawString(SpriteBatch& batch, std::string_view text, float2 position,
                            float4 colour) const {
    if (!atlasView)
        return;
    std::vector<GlyphQuad> quads;
    layoutString(text, position, quads);
    for (const GlyphQuad& quad : quads)
        batch.draw(atlasView.get(), quad.screen, quad.source, colour);
}

} // namespace Vantor
