/*
 * Turns a continent cell into text, widening both byte codes to int to pass numbers.
 */
#include "worldgen/outdoor/ContinentCellInfo.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

std::string ContinentCellInfo::ToString() const
{
    return Core::RecordText("ContinentCellInfo").Field("Kind", int{Kind}).Field("Climate", int{Climate}).Str();
}

} // namespace Kestrelmoor::WorldGen::Outdoor
