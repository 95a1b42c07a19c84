#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "client/rendering/InstancedModelMesh.hpp"
#include "client/rendering/ShaderProgram.hpp"
#include "client/rendering/UnderwaterFloraScan.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {
class OutdoorWorld;
}

namespace Kestrelmoor::Client::Rendering {

class SceneLighting;

// Draws the swaying plants of the water around the eye: one instanced draw per (species, variant),
// cut off at 112 voxels with an 18-voxel dithered fade. Main thread only.
class UnderwaterFloraRenderer {
public:
    using Instance = UnderwaterFloraScan::Instance;
    using GpuMesh = InstancedModelMesh;

    static constexpr float Scale = 0.125f;
    static constexpr float Cutoff = 112.0f;
    static constexpr float FadeBand = 18.0f;

    struct Sway {
        float Amplitude;
        float Speed;
    };
    static Sway SwayOf(std::uint32_t species);

    UnderwaterFloraRenderer();
    ~UnderwaterFloraRenderer();
    UnderwaterFloraRenderer(const UnderwaterFloraRenderer&) = delete;
    UnderwaterFloraRenderer& operator=(const UnderwaterFloraRenderer&) = delete;

    static std::string VertexSource();
    static std::string FragmentSource();

    // Rescans when the eye (world voxels) entered another column.
    void BeginFrame(const WorldGen::Outdoor::OutdoorWorld& world, const glm::dvec3& eye);
    // viewProj is camera-relative; time is the water clock in seconds.
    void Render(const glm::mat4& viewProj, const glm::dvec3& eye, const SceneLighting& lighting, float time);
    const GpuMesh& MeshFor(std::uint32_t key);
    static GpuMesh Upload(const VehicleMesh& mesh);
    // The model of a key.
    static VehicleMesh BuildModel(std::uint32_t key);
    // Deletes every cached mesh and the program; safe twice.
    void Dispose();

    const UnderwaterFloraScan& Scan() const { return m_scan; }
    UnderwaterFloraScan& Scan() { return m_scan; }
    std::size_t CachedMeshCount() const { return m_meshes.Count(); }

private:
    std::optional<ShaderProgram> m_program;
    InstancedModelCache m_meshes;
    UnderwaterFloraScan m_scan;
};

} // namespace Kestrelmoor::Client::Rendering
