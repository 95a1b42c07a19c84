/*
 * Writes a CoreSpec as a record headed by its type name, module first and then the storey range.
 */
#include "worldgen/structures/CoreSpec.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Structures {

std::string CoreSpec::ToString() const
{
    return Core::RecordText("CoreSpec")
        .Field("ModX", ModX)
        .Field("ModZ", ModZ)
        .Field("Storey0", Storey0)
        .Field("StoreyCount", StoreyCount)
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Structures
