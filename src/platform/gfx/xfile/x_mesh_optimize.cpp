// XMesh::OptimizeInplace: compact, sort faces by attribute, then meshoptimizer's vertex
// cache order per subset and vertex fetch order over the whole mesh.
#include <meshoptimizer.h>

#include <algorithm>
#include <numeric>

#include "platform/gfx/xfile/x_mesh.h"

namespace gfx::xfile {

namespace {

// The faces in attribute order, stable, as the 32-bit indices meshoptimizer takes, and the
// attributes sorted with them. Attributes are material numbers, so counting them is the
// common way; a mesh given far larger ones (through its buffers) is sorted by comparison.
std::vector<std::uint32_t> IndicesByAttribute(std::vector<std::uint32_t>& attributes,
                                              const std::vector<std::uint16_t>& indices)
{
    constexpr std::uint32_t kCountedAttributes = 1u << 16;
    const std::size_t faces = attributes.size();
    std::vector<std::uint32_t> sorted(faces * 3);
    const std::uint32_t largest = faces == 0 ? 0 : *std::max_element(attributes.begin(), attributes.end());
    if (largest < kCountedAttributes) {
        std::vector<std::uint32_t> ends(std::size_t(largest) + 2, 0);
        for (std::uint32_t attribute : attributes) {
            ++ends[attribute + 1];
        }
        std::partial_sum(ends.begin(), ends.end(), ends.begin());
        for (std::size_t f = 0; f < faces; ++f) {
            std::copy_n(&indices[f * 3], 3, &sorted[std::size_t(ends[attributes[f]]++) * 3]);
        }
        // Each attribute's run now ends where the next one's begins.
        std::size_t at = 0;
        for (std::uint32_t attribute = 0; attribute <= largest; ++attribute) {
            for (; at < ends[attribute]; ++at) {
                attributes[at] = attribute;
            }
        }
        return sorted;
    }
    std::vector<std::uint32_t> order(faces);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return attributes[a] < attributes[b]; });
    std::vector<std::uint32_t> sortedAttributes(faces);
    for (std::size_t i = 0; i < faces; ++i) {
        sortedAttributes[i] = attributes[order[i]];
        std::copy_n(&indices[std::size_t(order[i]) * 3], 3, &sorted[i * 3]);
    }
    attributes.swap(sortedAttributes);
    return sorted;
}

// meshoptimizer's FIFO-cache ordering: a third of the time of its full optimiser (which
// alone took longer than loading a 60,000-vertex mesh) for nearly the same hit rate, and
// the cache model of the hardware the format was made for.
constexpr unsigned kCacheSize = 16;

void OptimizeSubsetsForCache(const std::vector<std::uint32_t>& attributes, std::vector<std::uint32_t>& indices,
                             std::size_t vertexCount)
{
    std::size_t start = 0;
    while (start < attributes.size()) {
        std::size_t end = start;
        while (end < attributes.size() && attributes[end] == attributes[start]) {
            ++end;
        }
        std::uint32_t* subset = &indices[start * 3];
        meshopt_optimizeVertexCacheFifo(subset, subset, (end - start) * 3, vertexCount, kCacheSize);
        start = end;
    }
}

}  // namespace

bool XMesh::OptimizeInplace()
{
    if (m_numVertices == 0 || m_stride == 0) {
        return m_attributes.empty();
    }
    if (std::any_of(m_indices.begin(), m_indices.end(), [&](std::uint32_t i) { return i >= m_numVertices; })) {
        return false;
    }
    std::vector<std::uint32_t> indices = IndicesByAttribute(m_attributes, m_indices);
    OptimizeSubsetsForCache(m_attributes, indices, m_numVertices);

    // The fetch remap also drops every vertex no face uses.
    std::vector<unsigned int> remap(m_numVertices);
    const std::size_t used =
        meshopt_optimizeVertexFetchRemap(remap.data(), indices.data(), indices.size(), m_numVertices);
    std::vector<std::uint8_t> vertices(used * m_stride);
    for (std::uint32_t old = 0; old < m_numVertices; ++old) {
        if (remap[old] != ~0u) {
            std::copy_n(&m_vertices[std::size_t(old) * m_stride], m_stride,
                        &vertices[std::size_t(remap[old]) * m_stride]);
        }
    }
    meshopt_remapIndexBuffer(indices.data(), indices.data(), indices.size(), remap.data());

    m_vertices.swap(vertices);
    m_numVertices = std::uint32_t(used);
    std::copy(indices.begin(), indices.end(), m_indices.begin());
    MarkChanged();
    return true;
}

}  // namespace gfx::xfile
