/*
 * Supplies the fallback city theme as one shared, immutable object: theme number 0 with its name
 * and three material lists.
 */
#include "worldgen/structures/DefaultCityTheme.hpp"

#include "core/Voxels/MaterialIds.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace Ids = Core::Voxels::MaterialIds;

const std::shared_ptr<const Tiers::CityTheme>& DefaultCityTheme::Instance()
{
    // A local static is initialised once even under concurrent first calls; later calls return the
    // same pointer.
    static const std::shared_ptr<const Tiers::CityTheme> theme = std::make_shared<const Tiers::CityTheme>(
        Tiers::CityTheme{0,
                         Name,
                         {Ids::BrickRed, Ids::BrickYellow, Ids::PlasterWhite, Ids::PlasterPink, Ids::PlasterBlue,
                          Ids::PlasterMint, Ids::Sandstone, Ids::SlateBlue, Ids::Graphite},
                         {Ids::RoofRed, Ids::RoofTeal},
                         {Ids::SignRed, Ids::SignBlue, Ids::SignYellow, Ids::SignPink}});
    return theme;
}

} // namespace Kestrelmoor::WorldGen::Structures
