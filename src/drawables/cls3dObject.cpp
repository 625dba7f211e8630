#include "drawables/cls3dObject.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "drawables/texture_table.h"
#include "engine/cls3dEngine.h"
#include "platform/gfx/device/device.h"
#include "platform/gfx/math/d3dx_math.h"

namespace {

constexpr float kTexturedEmissive = 20.0f;

// "#000": at least three digits, so 7 is "007" and 1024 stays "1024".
std::string TableIndexText(int index)
{
    std::string digits = std::to_string(index);
    return digits.size() >= 3 ? digits : std::string(3 - digits.size(), '0') + digits;
}

int TableIndexOf(const std::string& name)
{
    for (int j = 0; j < kTextureTableSize; ++j) {
        if (TextureTable.Names[size_t(j)] == name)
            return j;
    }
    return kMissingTextureIndex;
}

}  // namespace

cls3dObject::cls3dObject() : m_engine(EngineLink::ToCurrent())
{
    if (cls3dEngine* engine = m_engine.Get())
        engine->RegisterObject(this, kRegistryMesh);
}

cls3dObject::~cls3dObject()
{
    Cleanup();
}

void cls3dObject::Cleanup()
{
    // An engine destroyed before this object has no registry left to leave.
    if (cls3dEngine* engine = m_engine.Get())
        engine->UnregisterObject(this);
    m_mesh.reset();
}

Bool16 cls3dObject::LoadFromFile(const std::string& File, std::int32_t /*MipLevels: not used*/)
{
    Cleanup();
    std::vector<gfx::xfile::XMaterial> loaded;
    m_mesh = gfx::xfile::XMesh::LoadFromFile(File, loaded);
    MaterialCount = m_mesh ? std::int32_t(loaded.size()) : 0;
    if (MaterialCount == 0) {
        m_mesh.reset();
        return kFalse16;
    }

    Materials.resize(size_t(MaterialCount));
    for (std::int32_t i = 0; i < MaterialCount; ++i) {
        D3DMATERIAL8& material = Materials[size_t(i)];
        material = loaded[size_t(i)].MatD3D;
        const std::string& name = loaded[size_t(i)].TextureFilename;
        // Rows beyond the table's last are not indexed: such materials draw untextured.
        if (!name.empty() && i < kTextureRefRows) {
            TextureRefs[size_t(i)][0] = name;
            TextureRefs[size_t(i)][1] = TableIndexText(TableIndexOf(name));
            material.Emissive.r = material.Emissive.g = material.Emissive.b = kTexturedEmissive;
        } else {
            material.Emissive.r = material.Diffuse.r / 2.0f;
            material.Emissive.g = material.Diffuse.g / 2.0f;
            material.Emissive.b = material.Diffuse.b / 2.0f;
        }
    }
    SetTransparency(0);
    SetSpecPower(0.0f);
    return kTrue16;
}

void cls3dObject::optimize()
{
    if (!m_mesh)
        throw std::logic_error("optimize without a mesh");
    std::vector<std::uint32_t> adjacency;
    m_mesh->GenerateAdjacency(adjacency);
    if (!m_mesh->OptimizeInplace())
        throw std::runtime_error("mesh optimisation failed");
    FVF = m_mesh->GetFVF();
    VertexSize = std::int32_t(gfx::VertexSize(FVF));
    VertexCount = std::int32_t(m_mesh->GetNumVertices());
    FaceCount = std::int32_t(m_mesh->GetNumFaces());
    m_mesh->ComputeNormals();
}

void cls3dObject::SetTransparency(std::uint8_t Transparency)
{
    for (D3DMATERIAL8& material : Materials)
        material.Diffuse.a = float(1.0 - Transparency / 255.0);
}

void cls3dObject::SetSpecPower(float SpecPower)
{
    for (D3DMATERIAL8& material : Materials)
        material.Power = SpecPower;
}

D3DVECTOR cls3dObject::GetBoundPoint(int selector) const
{
    if (!m_mesh)
        return {0.0f, 0.0f, 0.0f};
    std::span<const std::uint8_t> vertices = std::as_const(*m_mesh).Vertices();
    const size_t stride = size_t(std::max(VertexSize, 0));
    // The recorded statistics may describe more than the live mesh holds: read what is there.
    const size_t count = stride < 12 ? 0 : std::min(size_t(std::max(VertexCount, 0)), vertices.size() / stride);
    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    for (size_t i = 0; i < count; ++i) {
        float p[3];
        std::memcpy(p, vertices.data() + i * stride, sizeof p);
        for (int axis = 0; axis < 3; ++axis) {
            if (i == 0 || p[axis] < low[axis])
                low[axis] = p[axis];
            if (i == 0 || p[axis] > high[axis])
                high[axis] = p[axis];
        }
    }
    D3DVECTOR point;
    if (selector == 0)
        point = {low[0], low[1], low[2]};
    else if (selector == 1)
        point = {high[0], high[1], high[2]};
    else
        point = {(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2};
    return gfx::math::Vec3Add(point, m_placement.Position());
}

void cls3dObject::Render()
{
    RenderSubsets(0, MaterialCount);
}

void cls3dObject::RenderSubsets(std::int32_t first, std::int32_t end)
{
    cls3dEngine* engine = m_engine.Get();
    if (!m_mesh || !engine || !Device)
        return;
    engine->SetWorldTransform(m_placement.Translation(), m_placement.Rotation());
    Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    for (std::int32_t b = std::max(first, 0); b < std::min(end, MaterialCount); ++b)
        RenderSubset(*engine, std::uint32_t(b));
}

std::int32_t cls3dObject::FirstBlendedSubset() const
{
    // An untextured subset keeps the blending of the one before it: it ends the run too.
    std::int32_t b = 0;
    while (b < MaterialCount && b < kTextureRefRows && !TextureRefs[size_t(b)][0].empty() &&
           !TextureRefs[size_t(b)][0].starts_with("_a"))
        ++b;
    return b;
}

void cls3dObject::RenderSubset(const cls3dEngine& engine, std::uint32_t subset)
{
    if (!IsTrue(engine.IsShadowPass())) {
        Device->SetMaterial(Materials[subset]);
        const bool hasRow = subset < std::uint32_t(kTextureRefRows);
        const std::string emptyName;
        const std::string& name = hasRow ? TextureRefs[subset][0] : emptyName;
        if (!name.empty()) {
            int k = kMissingTextureIndex;
            const std::string& index = TextureRefs[subset][1];
            std::from_chars(index.data(), index.data() + index.size(), k);
            if (name.starts_with("_a")) {
                Device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
                Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
                Device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            } else {
                Device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
                Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
                Device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
            }
            const bool inTable = k >= 0 && k < kTextureTableSize;
            Device->SetTexture(0, inTable ? TextureTable.Textures[size_t(k)].get() : nullptr);
        } else {
            Device->SetTexture(0, nullptr);
        }
    }
    m_mesh->DrawSubset(*Device, subset);
}

void cls3dObject::StoreData()
{
    if (!m_mesh)
        return;
    auto copyFront = [](std::span<const std::uint8_t> from, std::int64_t bytes, std::vector<std::uint8_t>& to) {
        const size_t n = size_t(std::clamp<std::int64_t>(bytes, 0, std::int64_t(from.size())));
        to.assign(from.begin(), from.begin() + std::ptrdiff_t(n));
    };
    const gfx::xfile::XMesh& mesh = *m_mesh;
    copyFront(mesh.Vertices(), std::int64_t(VertexSize) * VertexCount, SavedVertices);
    copyFront(mesh.Indices(), std::int64_t(FaceCount) * 6, SavedIndices);
    copyFront(mesh.Attributes(), std::int64_t(FaceCount) * 4, SavedAttributes);
}

void cls3dObject::ReStoreData()
{
    m_mesh =
        gfx::xfile::XMesh::Create(std::uint32_t(std::max(FaceCount, 0)), std::uint32_t(std::max(VertexCount, 0)), FVF);
    if (!m_mesh)
        return;
    auto copyInto = [](const std::vector<std::uint8_t>& from, std::span<std::uint8_t> to) {
        std::copy_n(from.begin(), std::min(from.size(), to.size()), to.begin());
    };
    copyInto(SavedVertices, m_mesh->Vertices());
    copyInto(SavedIndices, m_mesh->Indices());
    copyInto(SavedAttributes, m_mesh->Attributes());
}
