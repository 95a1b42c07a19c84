#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "client/rendering/ShaderProgram.hpp"
#include "client/rendering/VehicleModelSet.hpp"

namespace Kestrelmoor::Client::Rendering {

class SceneLighting;

// The GL names of one uploaded mesh.
struct GpuMesh {
    std::uint32_t Vao = 0;
    std::uint32_t Vbo = 0;
    std::uint32_t Ebo = 0;
    std::int32_t IndexCount = 0;
};

// One uploaded model set.
struct GpuSet {
    GpuMesh Body;
    std::optional<GpuMesh> Glass;
    std::optional<GpuMesh> Leaf;
    std::vector<VehicleDoorSlot> Doors;
};

// Draws the vehicles of the scene from their procedural models: each model set is built and
// uploaded on its first use and kept until Dispose; each vehicle is posed, painted with its accent,
// its door leaves slid and its fade dithered; its glass is deferred to one blended pass after the
// opaque scene. Also draws the flat panels of lift cars and building doors. Main thread only.
// Per frame: Begin, Draw per vehicle, DrawPanel, later DrawGlassPass.
class VehicleRenderer {
public:
    // The deferred glass of one drawn vehicle.
    struct GlassEntry {
        std::uint32_t SetKey = 0;
        glm::mat4 Model{1.0f};
        glm::vec3 Accent{0.0f};
    };

    VehicleRenderer();
    ~VehicleRenderer();
    VehicleRenderer(const VehicleRenderer&) = delete;
    VehicleRenderer& operator=(const VehicleRenderer&) = delete;

    static std::string VertexSource();
    static std::string FragmentSource();
    static std::string DepthVertexSource();
    static std::string DepthFragmentSource();

    // viewProj is camera-relative (GLM column-vector form); night is the sky's night weight.
    void Begin(const glm::mat4& viewProj, const SceneLighting& lighting, float night);
    // kind: actor kind; position: camera-relative, voxels (the model's bottom centre); yaw and pitch
    // in radians; doorOpening 0 closed .. 1 open; fade the spawn coverage; variant used for train
    // cars only; doorSide 0 all doors, > 0 the +x side only, < 0 the -x side only.
    void Draw(std::int32_t kind, const glm::vec3& position, float yaw, std::uint64_t vehicleKey, float pitch,
              float doorOpening, float fade, std::uint8_t variant, std::int32_t doorSide);
    void DrawGlassPass();
    // A box of `size` in one colour, placed by `base` (GLM form; the box is scaled first).
    void DrawPanel(const glm::mat4& base, const glm::vec3& size, const glm::vec3& colour);
    // Draws with whatever program is current.
    static void DrawMesh(const GpuMesh& mesh);

    static std::uint32_t SetKey(std::int32_t kind, std::uint64_t vehicleKey, std::uint8_t variant);
    // The model set of a key (2..8, 256 + car body, 512 + train variant), built and uploaded once.
    const GpuSet& SetFor(std::uint32_t key);
    // The vehicle's accent colour, computed once per key.
    glm::vec3 AccentFor(std::uint64_t vehicleKey);
    // Forgets a vehicle that left the scene.
    void ForgetAccent(std::uint64_t vehicleKey) { m_accents.erase(vehicleKey); }

    // One of the twelve accent colours, picked by the vehicle key (no cache).
    static glm::vec3 AccentColorOf(std::uint64_t vehicleKey);
    // The vehicle transform: y scaled by 0.5 + 0.5 fade, then pitched about x, yawed about y and
    // moved to the position. The fade is clamped to 0..1.
    static glm::mat4 ModelMatrix(const glm::vec3& position, float yaw, float pitch, float fade);
    // The opening of one slot: the vehicle's, unless a door side is chosen and the slot is on the
    // other side (then closed).
    static float SlotOpening(const VehicleDoorSlot& slot, float doorOpening, std::int32_t doorSide);
    // The leaf box's transform at a slot: centred on the wall, slid along +z by opening x width.
    static glm::mat4 LeafMatrix(const glm::mat4& vehicle, const VehicleDoorSlot& slot, float opening);
    // The transforms of the leaves a vehicle shows, in slot order, into `out` (cleared first): a leaf
    // 0.999 or more open has slid into its wall and is left out.
    static void LeafTransforms(const glm::mat4& vehicle, std::span<const VehicleDoorSlot> doors, float doorOpening,
                               std::int32_t doorSide, std::vector<glm::mat4>& out);

    static GpuMesh Upload(const VehicleMesh& mesh);

    ShaderProgram& DepthProgram() { return *m_depthProgram; }
    std::span<const GlassEntry> GlassQueue() const { return m_glassQueue; }
    std::size_t CachedSetCount() const { return m_sets.size(); }
    std::size_t CachedAccentCount() const { return m_accents.size(); }

    // Deletes every uploaded mesh and both programs; safe twice.
    void Dispose();

private:
    std::optional<ShaderProgram> m_program;
    std::optional<ShaderProgram> m_depthProgram;
    std::unordered_map<std::uint32_t, GpuSet> m_sets;
    std::unordered_map<std::uint64_t, glm::vec3> m_accents;
    std::vector<GlassEntry> m_glassQueue;
    std::optional<GpuMesh> m_panel;
    std::vector<glm::mat4> m_leafScratch;
};

} // namespace Kestrelmoor::Client::Rendering
