// assimp bakes the node transforms into the meshes, splits polygons into triangles, drops
// points and lines, and turns texture coordinates to the ride's (v down from the image's
// top). Textures are decoded here, while the scene that may embed them is still open.
#include "model_reader.h"

#include "texture_lookup.h"

#include <algorithm>
#include <assimp/GltfMaterial.h>
#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>
#include <stb/stb_image.h>
#include <system_error>

namespace cityimport {

namespace fs = std::filesystem;

namespace {

// Both are negative so that neither can be taken for an index into the model's pictures; callers
// test for >= 0 before using one.
constexpr int kNone = -1;                        // a material without a texture
constexpr int kFailed = -2;                      // a texture that refuses the model
constexpr std::size_t kManyMeshes = 200;         // a model worth a progress line
constexpr std::uintmax_t kLargeFile = 8u << 20;  // bytes

// Packs bytes in R, G, B, A order with alpha on top: 255, 128, 0, 255 becomes 0xFFFF8000.
std::uint32_t Argb(const unsigned char* rgba)
{
    return std::uint32_t(rgba[3]) << 24 | std::uint32_t(rgba[0]) << 16 | std::uint32_t(rgba[1]) << 8 | rgba[2];
}

// Takes what stb_image returned, null included, and copies it. It reads four bytes a pixel, so the
// caller must have asked stb_image for four channels, and the caller still frees the bytes.
bool DecodePicture(const unsigned char* bytes, int width, int height, Picture& picture, std::string& error)
{
    if (bytes == nullptr) {
        error = stbi_failure_reason() != nullptr ? stbi_failure_reason() : "not an image";
        return false;
    }
    picture.width = width;
    picture.height = height;
    picture.argb.resize(std::size_t(width) * std::size_t(height));
    for (std::size_t i = 0; i < picture.argb.size(); ++i)
        picture.argb[i] = Argb(bytes + 4 * i);
    return true;
}

// Handles both forms assimp gives an embedded texture in: a whole image file in memory, which
// stb_image decodes, or plain texels, which are only repacked.
bool DecodeEmbedded(const aiTexture& texture, Picture& picture, std::string& error)
{
    if (texture.mHeight == 0) {  // compressed: mWidth bytes of a PNG, JPEG, ...
        int width = 0, height = 0, channels = 0;
        unsigned char* rgba = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(texture.pcData),
                                                    int(texture.mWidth), &width, &height, &channels, 4);
        const bool decoded = DecodePicture(rgba, width, height, picture, error);
        stbi_image_free(rgba);
        return decoded;
    }
    // Here the width and height are real texel counts, and pcData holds one aiTexel for each.
    picture.width = int(texture.mWidth);
    picture.height = int(texture.mHeight);
    picture.argb.resize(std::size_t(texture.mWidth) * texture.mHeight);
    for (std::size_t i = 0; i < picture.argb.size(); ++i) {
        const aiTexel& t = texture.pcData[i];
        picture.argb[i] = std::uint32_t(t.a) << 24 | std::uint32_t(t.r) << 16 | std::uint32_t(t.g) << 8 | t.b;
    }
    return true;
}

// Carries one import from the opened scene to the filled model. Materials, with their pictures,
// are read before meshes, and the first refusal stops the run with m_error set. The file, model,
// error and progress are the caller's and must outlive the reader.
class Reader {
public:
    Reader(const fs::path& file, SourceModel& model, std::string& error, Progress& progress, bool strict)
        : m_file(file), m_model(model), m_error(error), m_progress(progress), m_strict(strict)
    { }

    bool Read();

private:
    bool ReadMaterial(const aiMaterial& material, std::size_t index);
    void ReadStartAndUnit();
    int Picture(const std::string& reference, const std::string& materialName);
    int Unusable(const std::string& problem);
    int Masked(int colour, int mask);
    void ReadMesh(const aiMesh& mesh);

    const fs::path& m_file;
    SourceModel& m_model;
    std::string& m_error;
    Progress& m_progress;
    bool m_strict;
    // Points into the importer that is local to Read(), so it is good only while Read() runs; the
    // helpers that use it are called from there.
    const aiScene* m_scene = nullptr;
    // Indices into m_model.pictures, under three kinds of key: "*" and the reference for embedded
    // textures, the resolved path for files, and "A masked by B" for combined ones. Failures are
    // not stored, so each material that names a bad texture gets its own warning.
    std::map<std::string, int> m_pictureByKey;
};

// Passes assimp's progress, a fraction, on as a whole percentage: 0.425 shows as 42.
class ReadingProgress : public Assimp::ProgressHandler {
public:
    explicit ReadingProgress(Progress& progress) : m_progress(progress) { }
    bool Update(float percentage) override
    {
        // assimp passes a negative value when it cannot tell how far it is.
        if (percentage >= 0.0f)
            m_progress.Percent("reading", int(percentage * 100.0f));
        // False would ask assimp to give up the import.
        return true;
    }

private:
    Progress& m_progress;
};

bool Reader::Read()
{
    std::error_code sizeError;
    // On failure file_size returns the largest possible number, which would pass as a large file,
    // hence the second test. It must stay second, as the call is what sets sizeError.
    if (fs::file_size(m_file, sizeError) >= kLargeFile && !sizeError)
        m_progress.Enable();
    Assimp::Importer importer;
    // Read by the sorting step, which first parts meshes of mixed primitives by type, so a mesh
    // with both triangles and lines keeps its triangles.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    importer.SetProgressHandler(new ReadingProgress(m_progress));  // the importer owns it
    constexpr unsigned kSteps = aiProcess_Triangulate | aiProcess_PreTransformVertices | aiProcess_SortByPType |
                                aiProcess_FindDegenerates | aiProcess_GenUVCoords | aiProcess_TransformUVCoords |
                                aiProcess_FlipUVs | aiProcess_ValidateDataStructure;
    // Read as the file has it first: the node that marks the start is gone once the node
    // transforms are baked into the meshes.
    m_scene = importer.ReadFile(m_file.string(), aiProcess_ValidateDataStructure);
    // A failed post-processing also returns null, so the one check below serves both stages.
    if (m_scene != nullptr) {
        ReadStartAndUnit();
        m_scene = importer.ApplyPostProcessing(kSteps);
    }
    m_progress.Finish();
    if (m_scene == nullptr) {
        m_error = "cannot read " + m_file.string() + ": " + importer.GetErrorString();
        return false;
    }
    if ((m_scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0 || m_scene->mNumMeshes == 0) {
        m_error = m_file.string() + " holds no meshes (an empty scene)";
        return false;
    }
    if (m_scene->mNumMeshes >= kManyMeshes)
        m_progress.Enable();
    // Each material adds exactly one entry, in the scene's order, so a mesh's mMaterialIndex can
    // be used in the model unchanged. Skipping one here would shift the materials of the meshes
    // after it.
    for (unsigned i = 0; i < m_scene->mNumMaterials; ++i)
        if (!ReadMaterial(*m_scene->mMaterials[i], i))
            return false;
    for (unsigned i = 0; i < m_scene->mNumMeshes; ++i) {
        ReadMesh(*m_scene->mMeshes[i]);
        m_progress.Step("objects read", i + 1, m_scene->mNumMeshes);
    }
    // Meshes may be present and still give no faces; the count of faces left out tells bad
    // coordinates from a scene without triangles.
    if (m_model.faces.empty()) {
        m_error = m_file.string() + (m_model.facesLeftOut > 0 ? " has no triangles whose coordinates are numbers"
                                                              : " has no triangles (an empty scene)");
        return false;
    }
    return true;
}

// Gathers colour, opacity and picture, then adds the material to the model. It returns false only
// when a texture refuses the model, in which case Unusable() has already set the error.
bool Reader::ReadMaterial(const aiMaterial& source, std::size_t index)
{
    SourceMaterial material;
    material.name = source.GetName().C_Str();
    if (material.name.empty())
        material.name = "material " + std::to_string(index);
    aiColor4D colour(1, 1, 1, 1);
    // The base colour comes first, then the diffuse one; with neither, the material stays white.
    if (source.Get(AI_MATKEY_BASE_COLOR, colour) != AI_SUCCESS)
        source.Get(AI_MATKEY_COLOR_DIFFUSE, colour);
    material.r = colour.r;
    material.g = colour.g;
    material.b = colour.b;
    float opacity = colour.a;
    source.Get(AI_MATKEY_OPACITY, opacity);
    // The two sources of opacity are not multiplied, since a file may state the same value in
    // both: the lower one counts, so alpha 0.5 with opacity 1 gives 0.5, and 0.5 in both stays
    // 0.5.
    material.opacity = std::clamp(std::min(opacity, colour.a), 0.0f, 1.0f);
    aiString alphaMode;
    const bool glTFMode = source.Get(AI_MATKEY_GLTF_ALPHAMODE, alphaMode) == AI_SUCCESS;
    const std::string mode = glTFMode ? alphaMode.C_Str() : "";
    // MASK is blended like BLEND, with no cutoff read. Any other mode, or none, leaves it to the
    // opacity.
    material.blend = mode == "BLEND" || mode == "MASK" || material.opacity < 1.0f;
    aiString texture;
    // The calls run in order until one succeeds, and that one leaves its reference in `texture`,
    // which the code below relies on.
    const bool colourTexture = source.GetTexture(aiTextureType_BASE_COLOR, 0, &texture) == AI_SUCCESS ||
                               source.GetTexture(aiTextureType_DIFFUSE, 0, &texture) == AI_SUCCESS;
    // A material that only glows (a screen, a sign, a baked light map) shows its glow.
    const bool emissiveOnly = !colourTexture && source.GetTexture(aiTextureType_EMISSIVE, 0, &texture) == AI_SUCCESS;
    if (colourTexture || emissiveOnly)
        material.picture = Picture(texture.C_Str(), material.name);
    if (material.picture == kFailed)
        return false;
    if (emissiveOnly && material.picture >= 0)
        material.r = material.g = material.b = 1.0f;  // the base colour of a glowing material is often black
    if (material.picture >= 0) {
        // An opacity map of its own (OBJ's map_d, FBX's transparency) gives the alpha.
        aiString mask;
        // A mask that is the colour texture itself is passed over, as its alpha would count twice:
        // 128 would fall to 128 * 128 / 255 = 64.
        if (source.GetTexture(aiTextureType_OPACITY, 0, &mask) == AI_SUCCESS &&
            std::string(mask.C_Str()) != texture.C_Str()) {
            const int maskPicture = Picture(mask.C_Str(), material.name);
            if (maskPicture == kFailed)
                return false;
            // A mask that could not be used leaves the colour picture as it was; Unusable() has
            // added the warning.
            if (maskPicture >= 0) {
                material.picture = Masked(material.picture, maskPicture);
                material.blend = true;
            }
        }
        // glTF says what its alpha means, and that its colour multiplies the texture. Elsewhere
        // a texture's own alpha is taken as meant, and the colour is the exporter's stand-in
        // for the texture (0.8 grey from Blender; assimp's 0.6 when the file has none).
        if (!glTFMode) {
            material.r = material.g = material.b = 1.0f;
            // Looks at the picture chosen last, so after masking it is the combined one that is
            // tested.
            if (m_model.pictures[std::size_t(material.picture)].HasAlpha())
                material.blend = true;
        }
    }
    m_model.materials.push_back(std::move(material));
    return true;
}

// A texture that cannot be used: the model refused (kFailed) when strict, else its
// material drawn with its colour alone (kNone), with a warning.
int Reader::Unusable(const std::string& problem)
{
    if (m_strict) {
        m_error = problem + " (--strict)";
        return kFailed;
    }
    m_model.warnings.push_back(problem + "; drawn with the material's colour");
    return kNone;
}

// Turns a material's texture reference into an index in m_model.pictures, or kNone or kFailed.
// Embedded textures are tried before files, and a picture already decoded is reused.
int Reader::Picture(const std::string& reference, const std::string& materialName)
{
    const aiTexture* embedded = m_scene->GetEmbeddedTexture(reference.c_str());
    std::optional<fs::path> file;
    if (embedded == nullptr) {
        file = FindTextureFile(m_file.parent_path(), reference);
        if (!file)
            return Unusable("material '" + materialName + "' names the texture '" + reference +
                            "', which is not there (looked for beside the model and in its texture folders: " +
                            (m_file.parent_path() / reference).string() + ")");
    }
    // The resolved path lets two spellings of one file, such as "tex/../wall.png" and "wall.png",
    // share a picture. The star keeps embedded names apart from paths.
    const std::string key = embedded != nullptr ? "*" + reference : fs::weakly_canonical(*file).string();
    if (auto known = m_pictureByKey.find(key); known != m_pictureByKey.end())
        return known->second;
    // Qualified because inside Reader the plain name means the method.
    cityimport::Picture picture;
    std::string why;
    bool decoded = false;
    if (embedded != nullptr) {
        picture.name = embedded->mFilename.length > 0 ? embedded->mFilename.C_Str() : "embedded " + reference;
        decoded = DecodeEmbedded(*embedded, picture, why);
    } else {
        picture.name = file->filename().string();
        int width = 0, height = 0, channels = 0;
        // The last argument asks for four channels whatever the file has; an image without alpha
        // comes back with 255 there, so HasAlpha() is false for it.
        unsigned char* rgba = stbi_load(file->c_str(), &width, &height, &channels, 4);
        decoded = DecodePicture(rgba, width, height, picture, why);
        stbi_image_free(rgba);
    }
    picture.source = picture.name;
    if (!decoded)
        return Unusable("the texture '" + reference + "' of material '" + materialName + "' cannot be decoded: " + why);
    m_model.pictures.push_back(std::move(picture));
    const int index = int(m_model.pictures.size() - 1);
    m_pictureByKey.emplace(key, index);
    return index;
}

// The colour picture with the mask's alpha (or, for a mask without one, its brightness)
// times its own, the mask sampled at the colour's texels.
int Reader::Masked(int colour, int mask)
{
    const std::string key = std::to_string(colour) + " masked by " + std::to_string(mask);
    if (auto known = m_pictureByKey.find(key); known != m_pictureByKey.end())
        return known->second;
    // A copy, because other materials may use the colour picture without the mask.
    cityimport::Picture masked = m_model.pictures[std::size_t(colour)];
    // A reference into the vector that the push_back below may move, so it must not be used after
    // that.
    const cityimport::Picture& m = m_model.pictures[std::size_t(mask)];
    const bool maskAlpha = m.HasAlpha();
    for (int y = 0; y < masked.height; ++y)
        for (int x = 0; x < masked.width; ++x) {
            // Takes the nearest mask texel, multiplying before dividing: at x = 1000 in a picture
            // 1024 wide, a mask 256 wide is read at 250. The result stays below the mask's size
            // because x is below the picture's width.
            const std::uint32_t sample = m.argb[std::size_t(y * m.height / masked.height) * std::size_t(m.width) +
                                                std::size_t(x * m.width / masked.width)];
            // The weights add up to 256, so after the shift white gives 255 and black 0.
            const std::uint32_t coverage =
                maskAlpha ? sample >> 24
                          : (((sample >> 16) & 0xFF) * 77 + ((sample >> 8) & 0xFF) * 150 + (sample & 0xFF) * 29) >> 8;
            std::uint32_t& texel = masked.argb[std::size_t(y) * std::size_t(masked.width) + std::size_t(x)];
            // Only the alpha changes: 200 under a coverage of 128 becomes 200 * 128 / 255 = 100.
            texel = (texel & 0x00FFFFFFu) | ((texel >> 24) * coverage / 255) << 24;
        }
    masked.source += " (alpha from " + m.source + ")";
    m_model.pictures.push_back(std::move(masked));
    const int index = int(m_model.pictures.size() - 1);
    m_pictureByKey.emplace(key, index);
    return index;
}

// Searches depth first, a node before its children, and returns the first whose name matches
// exactly, case included; null when there is none.
const aiNode* FindNode(const aiNode* node, const char* name)
{
    if (node == nullptr)
        return nullptr;
    if (std::string(node->mName.C_Str()) == name)
        return node;
    for (unsigned i = 0; i < node->mNumChildren; ++i)
        if (const aiNode* found = FindNode(node->mChildren[i], name))
            return found;
    return nullptr;
}

// Needs the scene as first read, with its node tree whole, so Read() calls it before
// post-processing. Without a usable unit or start node the model's fields stay as they were.
void Reader::ReadStartAndUnit()
{
    // FBX states its unit as centimetres per unit; assimp leaves the points as written.
    if (m_model.format == "fbx" && m_scene->mMetaData != nullptr) {
        float centimetres = 0;
        double stored = 0;
        // Get() fails when the stored type differs from the one asked for, so the factor is tried
        // as a float and then as a double.
        if (!m_scene->mMetaData->Get("UnitScaleFactor", centimetres) &&
            m_scene->mMetaData->Get("UnitScaleFactor", stored))
            centimetres = float(stored);
        // A factor of 2.54 (inches) gives 0.0254 and 100 gives 1; a missing one stays 0 and is
        // passed over here.
        if (std::isfinite(centimetres) && centimetres > 0.0f)
            m_model.unitScale = centimetres / 100.0f;
    }
    // The order of the names is their priority: a later one is tried only when those before it are
    // absent or have no finite position.
    for (const char* name : kStartNodeNames) {
        const aiNode* node = FindNode(m_scene->mRootNode, name);
        if (node == nullptr)
            continue;
        // Each parent is multiplied on the left, up to the root, which gives the node's place in
        // the axes the baked meshes will have.
        aiMatrix4x4 world = node->mTransformation;
        for (const aiNode* up = node->mParent; up != nullptr; up = up->mParent)
            world = up->mTransformation * world;
        const aiVector3D at = world * aiVector3D(0, 0, 0);
        // The 3x3 part leaves out the translation, so these are pure directions. They are not
        // normalised: a node scaled by 2 gives vectors of length 2.
        const aiMatrix3x3 turn(world);
        const aiVector3D minusZ = turn * aiVector3D(0, 0, -1), plusY = turn * aiVector3D(0, 1, 0);
        if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z))
            continue;
        m_model.start =
            StartMark {name, {at.x, at.y, at.z}, {minusZ.x, minusZ.y, minusZ.z}, {plusY.x, plusY.y, plusY.z}};
        return;
    }
}

// Appends one mesh to the model's shared arrays, keeping positions, uvs and vertexMaterials the
// same length, one entry per vertex.
void Reader::ReadMesh(const aiMesh& mesh)
{
    if ((mesh.mPrimitiveTypes & aiPrimitiveType_TRIANGLE) == 0 || mesh.mNumVertices == 0)
        return;
    ++m_model.meshCount;
    // Face indices count from the mesh's own first vertex: with 500 vertices already read, index 2
    // becomes 502.
    const auto first = std::uint32_t(m_model.positions.size());
    const aiVector3D* uvs = mesh.mTextureCoords[0];
    for (unsigned i = 0; i < mesh.mNumVertices; ++i) {
        const aiVector3D& p = mesh.mVertices[i];
        m_model.positions.push_back({p.x, p.y, p.z});
        // Coordinates that are missing or not finite become the default ones and the face is kept,
        // since its shape does not depend on them.
        const bool uvKnown = uvs != nullptr && std::isfinite(uvs[i].x) && std::isfinite(uvs[i].y);
        m_model.uvs.push_back(uvKnown ? citykit::Uv {uvs[i].x, uvs[i].y} : citykit::Uv {});
        m_model.vertexMaterials.push_back(mesh.mMaterialIndex);
    }
    const auto finite = [&](unsigned i) {
        const aiVector3D& p = mesh.mVertices[i];
        return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    };
    for (unsigned i = 0; i < mesh.mNumFaces; ++i) {
        const aiFace& face = mesh.mFaces[i];
        if (face.mNumIndices != 3)
            continue;
        if (!finite(face.mIndices[0]) || !finite(face.mIndices[1]) || !finite(face.mIndices[2])) {
            // Only the face is dropped. Its vertices stay in the arrays, as removing them would
            // shift the indices of the other faces.
            ++m_model.facesLeftOut;
            continue;
        }
        m_model.faces.push_back({first + face.mIndices[0], first + face.mIndices[1], first + face.mIndices[2]});
    }
}

}  // namespace

// Stops at the first pixel that is not fully opaque; an opaque picture is scanned to its end.
bool Picture::HasAlpha() const
{
    for (const std::uint32_t pixel : argb)
        if ((pixel >> 24) != 0xFF)
            return true;
    return false;
}

bool ReadModel(const fs::path& file, SourceModel& model, std::string& error, Progress& progress, bool strict)
{
    // Taking an error code keeps a path that cannot be examined from throwing; it is reported as
    // missing instead.
    std::error_code exists;
    if (!fs::is_regular_file(file, exists)) {
        error = "no such file: " + file.string();
        return false;
    }
    std::string extension = file.extension().string();
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // Set before the reader runs, because the FBX unit is read only when this is "fbx"; "City.FBX"
    // gives that too. The empty case is apart because substr(1) throws on an empty string.
    model.format = extension.empty() ? "" : extension.substr(1);
    return Reader(file, model, error, progress, strict).Read();
}

}  // namespace cityimport
