/*
 * Renders a route's ordering key as text, its fields in the order the comparison uses.
 */
#include "worldgen/transit/RouteOrder.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Transit {

std::string RouteOrder::ToString() const
{
    return Core::RecordText("RouteOrder").Field("BlockZ", BlockZ).Field("BlockX", BlockX).Field("Dir", Dir).Str();
}

} // namespace Kestrelmoor::WorldGen::Transit
