#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "worldgen/structures/PropStamp.hpp"

namespace Kestrelmoor::WorldGen::Structures {

// The fixed furniture stamps, built once on first use in their build order; shared, immutable and
// safe from any thread afterwards.
class PropLibrary {
public:
    using Stamp = std::shared_ptr<const PropStamp>;
    using CellFunction = std::function<std::uint16_t(std::int32_t x, std::int32_t y, std::int32_t z)>;

    static constexpr std::size_t Count = 44;

    // A stamp whose cell (x, y, z) is cells(x, y, z), evaluated layer by layer from the bottom, z
    // then x innermost.
    static PropStamp Build(std::string name, std::int32_t sizeX, std::int32_t sizeY, std::int32_t sizeZ,
                           const CellFunction& cells);
    // A 4 x 1 x 4 "rug" of one material.
    static PropStamp Rug(std::uint16_t material);

    // Every stamp in build order (the three rugs after the wall television).
    static std::span<const Stamp> All();

    static const Stamp& Lamp();
    static const Stamp& CeilingLight();
    static const Stamp& Table();
    static const Stamp& Chair();
    static const Stamp& Bed();
    static const Stamp& Sofa();
    static const Stamp& Shelf();
    static const Stamp& Counter();
    static const Stamp& CounterTill();
    static const Stamp& PlantPot();
    static const Stamp& Crate();
    static const Stamp& Wardrobe();
    static const Stamp& Desk();
    static const Stamp& Fridge();
    static const Stamp& Toilet();
    static const Stamp& Bathtub();
    static const Stamp& BookshelfRow();
    static const Stamp& Blackboard();
    static const Stamp& DeskRow();
    static const Stamp& DeskMonitor();
    static const Stamp& FilingRun();
    static const Stamp& MeetingTable();
    static const Stamp& ReceptionDesk();
    static const Stamp& Stove();
    static const Stamp& Sink();
    static const Stamp& DiningSet();
    static const Stamp& CoffeeTable();
    static const Stamp& WallTv();
    static const Stamp& RugRed();
    static const Stamp& RugBlue();
    static const Stamp& RugGreen();
    static const Stamp& Nightstand();
    static const Stamp& DisplayTable();
    static const Stamp& PalletStack();
    static const Stamp& RackRow();
    static const Stamp& DeskCluster();
    static const Stamp& BoardroomTable();
    static const Stamp& DoubleBed();
    static const Stamp& KitchenIsland();
    static const Stamp& SofaLeather();
    static const Stamp& ExecutiveDesk();
    static const Stamp& FountainPool();
    static const Stamp& PlanterRun();
    static const Stamp& TreePlanter();
};

} // namespace Kestrelmoor::WorldGen::Structures
