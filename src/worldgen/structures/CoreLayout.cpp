/*
 * Gives a core's text form, naming its four fields in declaration order, so cores that compare
 * equal print the same.
 */
#include "worldgen/structures/CoreLayout.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Structures {

std::string CoreLayout::ToString() const
{
    return Core::RecordText("CoreLayout")
        .Field("ModX", ModX)
        .Field("ModZ", ModZ)
        .Field("Storey0", Storey0)
        .Field("StoreyCount", StoreyCount)
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Structures
