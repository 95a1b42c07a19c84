#include "worldgen/generation/StandardWorld.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Generation {

StandardWorld::Parts StandardWorld::Compose(std::uint64_t seed)
{
    auto outdoor = std::make_shared<const Outdoor::OutdoorWorld>(seed);
    auto themes = std::make_shared<const Tiers::CityThemeProvider>(outdoor);
    // The terrain stage is the only stage so far; it plants trees without a footprint query.
    auto pipeline = std::make_shared<const Outdoor::WorldPipeline>(outdoor);
    return Parts{std::move(pipeline), std::move(outdoor), std::move(themes)};
}

std::string StandardWorld::Parts::ToString() const
{
    const auto name = [](const auto& part, const char* type) { return part ? type : "null"; };
    return Core::RecordText("Parts")
        .Field("Pipeline", name(Pipeline, "WorldPipeline"))
        .Field("Outdoor", name(Outdoor, "OutdoorWorld"))
        .Field("Themes", name(Themes, "CityThemeProvider"))
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Generation
