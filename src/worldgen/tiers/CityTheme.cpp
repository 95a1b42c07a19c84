/*
 * Renders a city theme as record text, turning each material pool into a bracketed list first.
 */
#include "worldgen/tiers/CityTheme.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Tiers {

namespace {

// Joins the ids in pool order, so {3, 7} gives "[3, 7]" and an empty pool gives "[]".
std::string PoolText(const std::vector<std::uint16_t>& pool)
{
    return fmt::format("[{}]", fmt::join(pool, ", "));
}

} // namespace

std::string CityTheme::ToString() const
{
    return Core::RecordText("CityTheme")
        .Field("CitySeed", CitySeed)
        .Field("Name", Name)
        .Field("FacadePool", PoolText(FacadePool))
        .Field("RoofPool", PoolText(RoofPool))
        .Field("SignPool", PoolText(SignPool))
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Tiers
