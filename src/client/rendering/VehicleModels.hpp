#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "client/rendering/VehicleMesh.hpp"
#include "client/rendering/VehicleModelSet.hpp"

namespace Kestrelmoor::Client::Rendering {

// The procedural models of every vehicle kind, each built box by box into a VehicleStamp. Pure:
// the same kind and variant always give the same meshes. Models are measured in voxels, x across,
// y up, z along, the front of road vehicles at the low-z end.
class VehicleModels {
public:
    // The first and last stamp z row of one door bay.
    using StampRange = std::pair<std::int32_t, std::int32_t>;

    // Actor kinds 2 to 8 are vehicles.
    static bool IsVehicle(std::int32_t kind);

    // The model set of a vehicle kind; the variant picks the train car (1 cross-country passenger
    // car, 2 its engine) and the car body (see BuildCar). Other kinds raise ArgumentOutOfRangeError
    // for "kind".
    static VehicleModelSet BuildSet(std::int32_t kind, std::int32_t variant);

    // 1 hatchback, 2 van, any other a sedan.
    static VehicleModelSet BuildCar(std::int32_t variant);
    // The car body of a vehicle seed: 0 sedan, 1 hatchback, 2 van.
    static std::int32_t CarVariantOf(std::uint64_t seed);

    // Two slots per door bay of the kind's interior (the -x wall's first); none without one.
    static std::vector<VehicleDoorSlot> DoorSlots(std::int32_t kind, std::int32_t widthX, std::int32_t lengthZ,
                                                  float sillY, float height);
    // The stamp z rows of each door bay of the kind in a model of that length.
    static std::vector<StampRange> BayStampRanges(std::int32_t kind, std::int32_t lengthZ);
    static bool InAnyBay(std::int32_t z, std::span<const StampRange> ranges, std::int32_t margin);

    // The box from (0, 0, 0) to (width, height, depth), built directly: 24 vertices, 36 indices.
    static VehicleMesh BoxMesh(float width, float height, float depth, const std::array<float, 3>& colour,
                               float accent);

    static VehicleModelSet BuildTrain();
    static VehicleModelSet BuildCrossCountryPassenger();
    static VehicleModelSet BuildCrossCountryEngine();
    static VehicleModelSet BuildBus();
    static VehicleModelSet BuildSubway();
    static VehicleModelSet BuildSedanLike(std::int32_t sizeX, std::int32_t sizeY, std::int32_t sizeZ, bool hatchback);
    static VehicleModelSet BuildVan();
    static VehicleModelSet BuildTaxi();
    static VehicleMesh BuildFreightTruck();
    static VehicleMesh BuildFreightTrain();
};

} // namespace Kestrelmoor::Client::Rendering
