/*
 * Renders a planned in-building station as record text, in the struct's declaration order. A new
 * member has to be added here by hand, while the defaulted comparison picks it up by itself.
 */
#include "worldgen/transit/RailHostStop.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Transit {

std::string RailHostSpec::ToString() const
{
    return Core::RecordText("RailHostSpec")
        .Field("Leg", Leg)
        .Field("Anchor", Anchor)
        .Field("AlongX", AlongX)
        .Field("Cross", Cross)
        .Field("OriginX", OriginX)
        .Field("OriginZ", OriginZ)
        .Field("AlongMin", AlongMin)
        .Field("AlongMax", AlongMax)
        .Field("PinDeckTop", PinDeckTop)
        .Field("Slab0Y", Slab0Y)
        .Field("StoreyHeight", StoreyHeight)
        .Field("Storeys", Storeys)
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Transit
