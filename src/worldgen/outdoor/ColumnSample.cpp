/*
 * Turns a column sample into text, ending with the derived HasWater beside the stored fields.
 */
#include "worldgen/outdoor/ColumnSample.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

std::string ColumnSample::ToString() const
{
    // The enum calls need the Outdoor qualifier, because a plain ToString here would find the
    // member, which takes no argument.
    return Core::RecordText("ColumnSample")
        .Field("Ground", Ground)
        .Field("WaterY", WaterY)
        .Field("Part", Outdoor::ToString(Part))
        .Field("NearRiver", NearRiver)
        .Field("Dist", Dist)
        .Field("Along", Along)
        .Field("HalfWidth", HalfWidth)
        .Field("RiverWaterY", RiverWaterY)
        .Field("Metro", Metro)
        .Field("City", Outdoor::ToString(City))
        .Field("CityGround", CityGround)
        .Field("HasWater", HasWater())
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Outdoor
