#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Kestrelmoor::WorldGen::Tiers {

// What a column is of a kerbside parking bay.
enum class BayPart : std::uint8_t {
    None = 0,
    Surface = 1,
    Line = 2,
};

// Kerbside parking along the streets of a zone cell: bay strips of 10 voxels straddling each kerb
// (100-109 on side 0, 146-155 on side 1) with windows of 26 voxels along the street starting at
// 11 + 48 k. No bays lie inside a junction's area or along a street that a bus ring crosses.
class ParkingBays {
public:
    // One bay window: along a north-south street (AlongZ) or an east-west one, its side and the
    // local start of the window along the street.
    struct BaySlot {
        bool AlongZ = false;
        std::int32_t Side = 0;
        std::int32_t Along = 0;

        std::string ToString() const;

        friend bool operator==(const BaySlot&, const BaySlot&) = default;
    };

    static constexpr std::int32_t WindowPeriod = 48;
    static constexpr std::int32_t WindowOffset = 11;
    static constexpr std::int32_t WindowLength = 26;
    static constexpr std::int32_t LastWindowStart = 203;

    // busRingMask is the low byte of the cell's bus-ring value.
    static BayPart PartAt(std::uint8_t mask, std::uint8_t busRingMask, std::int32_t lx, std::int32_t lz);
    // Appends the cell's bay slots: the north-south street's (side 0, then side 1), then the
    // east-west street's.
    static void CollectSlots(std::uint8_t mask, std::uint8_t busRingMask, std::vector<BaySlot>& slots);
    // Whether a window starting there fits the street's arms and stays out of the junction area.
    static bool WindowValid(std::int32_t start, bool lowArm, bool highArm, bool junction);
    // Whether scenery parks a car in a bay, from the bay's hash.
    static bool IsSceneryOccupied(std::uint64_t hash);
    // The slot's centre in world half-voxels (x2, z2).
    static std::pair<std::int64_t, std::int64_t> SlotCenterX2(std::int64_t zx, std::int64_t zz, const BaySlot& slot);
    // The yaw of a car parked in the slot, in milliradians.
    static std::int32_t SlotWorldYawMr(const BaySlot& slot);
};

} // namespace Kestrelmoor::WorldGen::Tiers
