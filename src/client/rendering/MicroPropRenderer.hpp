#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "client/rendering/InstancedModelMesh.hpp"
#include "client/rendering/KeyedBatches.hpp"
#include "client/rendering/MicroPropInstance.hpp"
#include "client/rendering/ShaderProgram.hpp"

namespace Kestrelmoor::Client::Rendering {

class SceneLighting;

// Draws the small props near the eye as instanced models, one draw per (material, variant), cut
// off at 96 voxels with a 12-voxel dithered fade before it. Main thread only.
class MicroPropRenderer {
public:
    using GpuMesh = InstancedModelMesh;

    static constexpr float Scale = 0.125f;
    static constexpr float Cutoff = 96.0f;
    static constexpr float FadeBand = 12.0f;

    MicroPropRenderer();
    ~MicroPropRenderer();
    MicroPropRenderer(const MicroPropRenderer&) = delete;
    MicroPropRenderer& operator=(const MicroPropRenderer&) = delete;

    static std::string VertexSource();
    static std::string FragmentSource();
    // Material shifted left by 3, the variant in the low 3 bits.
    static std::uint32_t KeyOf(std::uint16_t material, std::uint8_t variant)
    {
        return (std::uint32_t{material} << 3) | (variant & 7u);
    }

    // Regroups the frame's props by model; the next Render uploads them.
    void BeginFrame(std::span<const MicroPropFrameInstance> instances);
    // viewProj is camera-relative; night is the sky's night weight. Nothing happens without props.
    void Render(const glm::mat4& viewProj, const SceneLighting& lighting, float night);
    const GpuMesh& MeshFor(std::uint32_t key);
    static GpuMesh Upload(const VehicleMesh& mesh);
    // The model of a key.
    static VehicleMesh BuildModel(std::uint32_t key);
    // Deletes every cached mesh and the program; safe twice.
    void Dispose();

    // Per key: (x, y, z of the voxel's minimum corner, rotation).
    const KeyedBatches<glm::vec4>& Batches() const { return m_batches; }
    bool Dirty() const { return m_dirty; }
    std::size_t CachedMeshCount() const { return m_meshes.Count(); }

private:
    std::optional<ShaderProgram> m_program;
    InstancedModelCache m_meshes;
    KeyedBatches<glm::vec4> m_batches;
    bool m_dirty = true;
};

} // namespace Kestrelmoor::Client::Rendering
