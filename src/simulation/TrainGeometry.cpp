#include "simulation/TrainGeometry.hpp"

#include <array>

#include "simulation/ChordMath.hpp"
#include "simulation/SimMath.hpp"

namespace Kestrelmoor::Simulation {

namespace {

// Offsets of the cars along the arc (34 and 82 voxels out from the train's centre).
constexpr std::array<std::int64_t, 2> TwoCarOffsets{8704, -8704};
constexpr std::array<std::int64_t, 4> FourCarOffsets{20992, 8704, -8704, -20992};
// The short end cars of a four-car train hang on a shorter chord than every other car.
constexpr std::int64_t EndCarHalfChord = 2048;
constexpr std::int64_t CarHalfChord = 5632;

std::size_t CarSlot(std::int32_t car, std::size_t cars)
{
    if (car <= 0)
        return 0;
    return static_cast<std::size_t>(car) < cars ? static_cast<std::size_t>(car) : cars - 1;
}

} // namespace

std::int64_t TrainGeometry::CarArcOffsetUnits(bool crossCountry, std::int32_t car)
{
    return crossCountry ? FourCarOffsets[CarSlot(car, FourCarOffsets.size())]
                        : TwoCarOffsets[CarSlot(car, TwoCarOffsets.size())];
}

ChordPose TrainGeometry::ConsistCarPose(const IArcPath& path, std::int64_t arc, bool crossCountry, std::int32_t car)
{
    const std::size_t slot = CarSlot(car, FourCarOffsets.size());
    const bool endCar = crossCountry && (slot == 0 || slot == FourCarOffsets.size() - 1);
    const std::int64_t centre = SimMath::Saturate(static_cast<__int128>(arc) + CarArcOffsetUnits(crossCountry, car));
    return ChordMath::Pose(path, centre, endCar ? EndCarHalfChord : CarHalfChord);
}

} // namespace Kestrelmoor::Simulation
