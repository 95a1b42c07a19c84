#include "worldgen/generation/StandardWorld.hpp"

#include <cstdint>
#include <memory>

#include "core/RecordText.hpp"
#include "worldgen/structures/BuildingInteriorPlan.hpp"
#include "worldgen/structures/BuildingStamper.hpp"
#include "worldgen/structures/FurnishingPlanner.hpp"
#include "worldgen/structures/RoomPlanner.hpp"
#include "worldgen/transit/BusStopPopulator.hpp"
#include "worldgen/transit/RailPopulator.hpp"
#include "worldgen/transit/SubwayPopulator.hpp"

namespace Kestrelmoor::WorldGen::Generation {

StandardWorld::Parts StandardWorld::Compose(std::uint64_t seed)
{
    auto outdoor = std::make_shared<const Outdoor::OutdoorWorld>(seed);
    std::shared_ptr<const Transit::RailNetworkGen> railNetwork(outdoor, &outdoor->RailGeometry());
    // Every building takes the default city theme and keeps clear of the rail decks and stations,
    // then of the metro's kiosks; host buildings get their station halls from the rail network.
    auto metroNetwork = std::make_shared<const Transit::SubwayNetworkGen>(outdoor);
    auto structures = std::make_shared<Structures::StructurePopulator>(
        seed, outdoor, nullptr, Structures::StructurePopulator::ClearanceList{railNetwork, metroNetwork});
    structures->SetInteriorStep(&StandardWorld::BuildingStep);
    structures->SetHostCutoutOf([network = railNetwork.get()](const Structures::BuildingPlacement& placement) {
        return network->HostCutoutFor(placement);
    });
    auto themes = std::make_shared<const Tiers::CityThemeProvider>(outdoor);
    auto busNetwork = std::make_shared<const Transit::BusNetworkGen>(outdoor);
    // After the terrain stage come the stages in their order: structures, the railway over them,
    // the bus stops, and the metro last, carving its tubes, halls and kiosks through whatever
    // stands there.
    std::vector<Outdoor::WorldPipeline::Stage> stages{structures,
                                                      std::make_shared<const Transit::RailPopulator>(railNetwork),
                                                      std::make_shared<const Transit::BusStopPopulator>(busNetwork),
                                                      std::make_shared<const Transit::SubwayPopulator>(metroNetwork)};
    auto pipeline = std::make_shared<const Outdoor::WorldPipeline>(outdoor, std::move(stages));
    // Trees keep off the buildings' footprints and entrances.
    pipeline->Terrain().SetFootprintQuery(structures);
    // The structures stage owns the world that owns the network: the network holds the stage
    // weakly, and a stage gone answers no buildings.
    const std::weak_ptr<const Structures::StructurePopulator> stage = structures;
    railNetwork->SetPlacementsOfZone(
        [stage](std::int64_t zx, std::int64_t zz) -> Structures::StructurePopulator::PlacementList {
            const auto s = stage.lock();
            if (!s)
                return nullptr;
            auto entry = s->GetZoneEntry(zx, zz);
            return {entry->Plan, &entry->Plan->Placements};
        });
    railNetwork->SetRailHostCandidatesOfZone([stage](std::int64_t zx, std::int64_t zz) {
        const auto s = stage.lock();
        return s ? s->GetRailHostCandidates(zx, zz) : nullptr;
    });
    return Parts{std::move(pipeline),   std::move(outdoor),     std::move(structures),  std::move(themes),
                 std::move(busNetwork), std::move(railNetwork), std::move(metroNetwork)};
}

Structures::StructurePopulator::BuiltInterior
StandardWorld::BuildingStep(const Structures::BuildingPlacement& placement, std::int16_t dangerPermille)
{
    // Rooms and doors, then their furniture, small props and tills, then the voxels.
    Structures::BuildingInteriorPlan interior =
        Structures::FurnishingPlanner::Furnish(placement, Structures::RoomPlanner::Plan(placement));
    auto model = std::make_shared<const Structures::BuildingModel>(
        Structures::BuildingStamper::Stamp(placement, interior, placement.Ruined, dangerPermille));
    return {std::move(model), std::move(interior.MicroProps)};
}

std::string StandardWorld::Parts::ToString() const
{
    const auto name = [](const auto& part, const char* type) { return part ? type : "null"; };
    return Core::RecordText("Parts")
        .Field("Pipeline", name(Pipeline, "WorldPipeline"))
        .Field("Outdoor", name(Outdoor, "OutdoorWorld"))
        .Field("Structures", name(Structures, "StructurePopulator"))
        .Field("Themes", name(Themes, "CityThemeProvider"))
        .Field("BusNetwork", name(BusNetwork, "BusNetworkGen"))
        .Field("RailNetwork", name(RailNetwork, "RailNetworkGen"))
        .Field("MetroNetwork", name(MetroNetwork, "SubwayNetworkGen"))
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Generation
