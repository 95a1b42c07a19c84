/*
 * Builds a deck hump's text form from its leg, its position and its top.
 */
#include "worldgen/transit/DeckHump.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Transit {

std::string DeckHump::ToString() const
{
    return Core::RecordText("DeckHump").Field("Leg", Leg).Field("Along", Along).Field("Top", Top).Str();
}

} // namespace Kestrelmoor::WorldGen::Transit
