/*
 * Renders a region cell as text; the qualified Outdoor::ToString reaches past the member of the
 * same name.
 */
#include "worldgen/outdoor/RegionCellData.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

std::string RegionCellData::ToString() const
{
    return Core::RecordText("RegionCellData").Field("Kind", Outdoor::ToString(Kind)).Field("Danger", Danger).Str();
}

} // namespace Kestrelmoor::WorldGen::Outdoor
