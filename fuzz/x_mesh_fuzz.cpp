// libFuzzer target: arbitrary bytes as a .X file; a mesh that loads is optimised, its
// normals recomputed and its bounds read, as the mesh object does after loading.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "platform/gfx/xfile/x_mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<gfx::xfile::XMaterial> materials;
    auto mesh = gfx::xfile::XMesh::LoadFromMemory(std::span<const std::uint8_t>(data, size), materials);
    if (!mesh) {
        return 0;
    }
    std::vector<std::uint32_t> adjacency;
    mesh->GenerateAdjacency(adjacency);
    if (!mesh->OptimizeInplace()) {
        return 0;
    }
    mesh->ComputeNormals();
    const auto vertices = std::as_const(*mesh).Vertices();
    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    for (std::uint32_t v = 0; v < mesh->GetNumVertices(); ++v) {
        float p[3];
        std::memcpy(p, vertices.data() + std::size_t(v) * mesh->Stride(), sizeof p);
        for (int k = 0; k < 3; ++k) {
            low[k] = v == 0 || p[k] < low[k] ? p[k] : low[k];
            high[k] = v == 0 || p[k] > high[k] ? p[k] : high[k];
        }
    }
    volatile float sink = low[0] + high[0];
    (void)sink;
    return 0;
}
