// XMesh loading: the 16-byte header picks the token stream (text or binary, 32- or 64-bit
// floats) and whether the body is MSZIP-compressed; the parser reads the objects into a
// SceneBuilder, which merges them into the one mesh.
#include <cstring>
#include <fstream>
#include <optional>

#include "platform/gfx/xfile/x_mesh.h"
#include "platform/gfx/xfile/x_mszip.h"
#include "platform/gfx/xfile/x_parser.h"
#include "platform/gfx/xfile/x_scene.h"

namespace gfx::xfile {

namespace {

constexpr std::size_t kHeaderSize = 16;
// Far beyond the text of any mesh of at most 65,535 vertices, animation data included.
constexpr std::size_t kMaxInflatedSize = std::size_t(64) << 20;

struct Header {
    bool binary = false;
    bool compressed = false;
    bool doubles = false;
};

bool Is(std::span<const std::uint8_t> bytes, std::size_t offset, const char* text)
{
    return std::memcmp(bytes.data() + offset, text, std::strlen(text)) == 0;
}

// "xof ", a four-digit version (0302, 0303), the format, the float size ("0032", "0064").
std::optional<Header> ReadHeader(std::span<const std::uint8_t> file)
{
    if (file.size() < kHeaderSize || !Is(file, 0, "xof ")) {
        return std::nullopt;
    }
    Header header;
    if (Is(file, 8, "txt ") || Is(file, 8, "tzip")) {
        header.binary = false;
    } else if (Is(file, 8, "bin ") || Is(file, 8, "bzip")) {
        header.binary = true;
    } else {
        return std::nullopt;
    }
    header.compressed = Is(file, 8, "tzip") || Is(file, 8, "bzip");
    if (Is(file, 12, "0064")) {
        header.doubles = true;
    } else if (!Is(file, 12, "0032")) {
        return std::nullopt;
    }
    return header;
}

}  // namespace

std::unique_ptr<XMesh> XMesh::LoadFromMemory(std::span<const std::uint8_t> bytes, std::vector<XMaterial>& materials)
{
    materials.clear();
    // Some editors put a UTF-8 byte order mark before the header.
    if (bytes.size() >= 3 && Is(bytes, 0, "\xEF\xBB\xBF")) {
        bytes = bytes.subspan(3);
    }
    const std::optional<Header> header = ReadHeader(bytes);
    if (!header) {
        return nullptr;
    }
    try {
        std::vector<std::uint8_t> inflated;
        std::span<const std::uint8_t> body = bytes.subspan(kHeaderSize);
        if (header->compressed) {
            std::optional<std::vector<std::uint8_t>> out = InflateMszip(bytes, kMaxInflatedSize);
            if (!out) {
                return nullptr;
            }
            inflated = std::move(*out);
            body = inflated;
        }
        // The scene keeps views of names into `body` until Finish.
        SceneBuilder scene;
        const bool parsed = header->binary ? ParseBinary(body, header->doubles, scene) : ParseText(body, scene);
        if (!parsed) {
            return nullptr;
        }
        return scene.Finish(materials);
    } catch (const std::exception&) {
        materials.clear();  // out of memory on a file that passed every count check
        return nullptr;
    }
}

std::unique_ptr<XMesh> XMesh::LoadFromFile(const std::filesystem::path& path, std::vector<XMaterial>& materials)
{
    materials.clear();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return nullptr;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        return nullptr;
    }
    std::unique_ptr<std::uint8_t[]> bytes;  // not zero-filled: the read fills it
    std::size_t read = 0;
    try {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            return nullptr;
        }
        bytes.reset(new std::uint8_t[std::size_t(size)]);
        file.read(reinterpret_cast<char*>(bytes.get()), std::streamsize(size));
        if (file.bad()) {
            return nullptr;
        }
        read = std::size_t(file.gcount());  // less for a file cut short since its size was read
    } catch (const std::exception&) {
        return nullptr;  // a read error thrown by the stream buffer, or no room for the bytes
    }
    return LoadFromMemory({bytes.get(), read}, materials);
}

}  // namespace gfx::xfile
