// XMesh loading: the 16-byte header picks the token stream (text or binary, 32- or 64-bit
// floats) and whether the body is MSZIP-compressed; the parser reads the objects into a
// SceneBuilder, which merges them into the one mesh.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>
#include <system_error>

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

// What a failed open leaves in errno, as the loader's reason.
XLoadError OpenError(int error)
{
    return error == EACCES || error == EPERM ? XLoadError::NoPermission : XLoadError::ReadError;
}

// The kind of thing at `path` when it is no regular file.
XLoadError NotRegular(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return XLoadError::NoFile;
    }
    if (error) {
        return error == std::errc::permission_denied ? XLoadError::NoPermission : XLoadError::ReadError;
    }
    return XLoadError::NotAFile;
}

std::unique_ptr<XMesh> Failed(XLoadError why, XLoadError* error)
{
    if (error != nullptr) {
        *error = why;
    }
    return nullptr;
}

}  // namespace

std::string_view XLoadErrorText(XLoadError error)
{
    switch (error) {
    case XLoadError::None:
        return "";
    case XLoadError::NoFile:
        return "cannot be read: no such file";
    case XLoadError::NotAFile:
        return "cannot be read: not a regular file";
    case XLoadError::NoPermission:
        return "cannot be read: permission denied";
    case XLoadError::ReadError:
        return "cannot be read: read error";
    case XLoadError::Empty:
        return "empty file";
    case XLoadError::BadHeader:
        return "not an .X file (bad header)";
    case XLoadError::BadMszip:
        return "corrupt MSZIP data";
    case XLoadError::Truncated:
        return "truncated (the data ends inside an object)";
    case XLoadError::Malformed:
        return "malformed .X data";
    case XLoadError::TooManyVertices:
        return "more than 65,535 vertices";
    case XLoadError::NoTriangles:
        return "no triangles to draw";
    case XLoadError::UnknownMaterial:
        return "a material list names a material the file does not define";
    case XLoadError::OutOfMemory:
        return "out of memory";
    }
    return "unknown error";
}

std::unique_ptr<XMesh> XMesh::LoadFromMemory(std::span<const std::uint8_t> bytes, std::vector<XMaterial>& materials,
                                             XLoadError* error)
{
    materials.clear();
    if (bytes.empty()) {
        return Failed(XLoadError::Empty, error);
    }
    // Some editors put a UTF-8 byte order mark before the header.
    if (bytes.size() >= 3 && Is(bytes, 0, "\xEF\xBB\xBF")) {
        bytes = bytes.subspan(3);
    }
    const std::optional<Header> header = ReadHeader(bytes);
    if (!header) {
        return Failed(XLoadError::BadHeader, error);
    }
    try {
        std::vector<std::uint8_t> inflated;
        std::span<const std::uint8_t> body = bytes.subspan(kHeaderSize);
        if (header->compressed) {
            std::optional<std::vector<std::uint8_t>> out = InflateMszip(bytes, kMaxInflatedSize);
            if (!out) {
                return Failed(XLoadError::BadMszip, error);
            }
            inflated = std::move(*out);
            body = inflated;
        }
        // The scene keeps views of names into `body` until Finish.
        SceneBuilder scene;
        const ParseResult parsed = header->binary ? ParseBinary(body, header->doubles, scene) : ParseText(body, scene);
        switch (parsed) {
        case ParseResult::Read:
            break;
        case ParseResult::Truncated:
            return Failed(XLoadError::Truncated, error);
        case ParseResult::Malformed:
            return Failed(XLoadError::Malformed, error);
        case ParseResult::TooManyVertices:
            return Failed(XLoadError::TooManyVertices, error);
        }
        XLoadError finished = XLoadError::None;
        std::unique_ptr<XMesh> mesh = scene.Finish(materials, finished);
        if (error != nullptr) {
            *error = finished;
        }
        return mesh;
    } catch (const std::exception&) {
        materials.clear();  // out of memory on a file that passed every count check
        return Failed(XLoadError::OutOfMemory, error);
    }
}

std::unique_ptr<XMesh> XMesh::LoadFromFile(const std::filesystem::path& path, std::vector<XMaterial>& materials,
                                           XLoadError* error)
{
    materials.clear();
    std::error_code fileError;
    if (!std::filesystem::is_regular_file(path, fileError)) {
        return Failed(NotRegular(path), error);
    }
    const std::uintmax_t size = std::filesystem::file_size(path, fileError);
    if (fileError) {
        return Failed(XLoadError::ReadError, error);
    }
    std::unique_ptr<std::uint8_t[]> bytes;  // not zero-filled: the read fills it
    std::size_t read = 0;
    try {
        errno = 0;
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            return Failed(OpenError(errno), error);
        }
        bytes.reset(new std::uint8_t[std::size_t(size)]);
        file.read(reinterpret_cast<char*>(bytes.get()), std::streamsize(size));
        if (file.bad()) {
            return Failed(XLoadError::ReadError, error);
        }
        read = std::size_t(file.gcount());  // less for a file cut short since its size was read
    } catch (const std::bad_alloc&) {
        return Failed(XLoadError::OutOfMemory, error);
    } catch (const std::exception&) {
        return Failed(XLoadError::ReadError, error);  // a read error thrown by the stream buffer
    }
    return LoadFromMemory({bytes.get(), read}, materials, error);
}

}  // namespace gfx::xfile
