#pragma once

#include <optional>
#include <string>
#include <vector>

#include "client/rendering/VehicleMesh.hpp"

namespace Kestrelmoor::Client::Rendering {

// One door opening in a side wall of a model, in the model frame (voxels).
struct VehicleDoorSlot {
    // x of the centre line of the wall that holds the door.
    float WallX = 0.0f;
    // Bottom of the opening.
    float SillY = 0.0f;
    // Start of the opening along z; the leaf slides along +z from here.
    float ZMin = 0.0f;
    // Length of the opening along z, which is also how far the leaf slides.
    float Width = 0.0f;
    float Height = 0.0f;

    std::string ToString() const;
    friend bool operator==(const VehicleDoorSlot&, const VehicleDoorSlot&) = default;
};

// Everything drawn of one vehicle model: the opaque body, the panes (absent without windows),
// the sliding door leaf (absent without doors) and the door openings it is drawn at.
struct VehicleModelSet {
    VehicleMesh Body;
    std::optional<VehicleMesh> Glass;
    std::optional<VehicleMesh> DoorLeaf;
    std::vector<VehicleDoorSlot> Doors;

    friend bool operator==(const VehicleModelSet&, const VehicleModelSet&) = default;
};

} // namespace Kestrelmoor::Client::Rendering
