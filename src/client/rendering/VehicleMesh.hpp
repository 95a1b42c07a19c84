#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Kestrelmoor::Client::Rendering {

// A triangle mesh of a voxel model (vehicles, props, plants), in the model's own frame.
// Each vertex is 11 floats: position (3), unit normal (3), colour (3), accent weight, emissive weight.
struct VehicleMesh {
    static constexpr std::size_t FloatsPerVertex = 11;

    std::vector<float> Vertices;
    std::vector<std::uint32_t> Indices;
    // The smallest and largest vertex position on each axis.
    std::array<float, 3> Min{};
    std::array<float, 3> Max{};

    std::size_t VertexCount() const { return Vertices.size() / FloatsPerVertex; }

    friend bool operator==(const VehicleMesh&, const VehicleMesh&) = default;
};

} // namespace Kestrelmoor::Client::Rendering
