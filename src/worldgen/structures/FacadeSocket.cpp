/*
 * Formats a facade socket as a record, with face and kind by name.
 */
#include "worldgen/structures/FacadeSocket.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Structures {

std::string FacadeSocket::ToString() const
{
    // Kind needs the qualified call: inside this member, a plain ToString would find the member
    // itself.
    return Core::RecordText("FacadeSocket")
        .Field("Volume", Volume)
        .Field("Face", Wfc::ToString(Face))
        .Field("Storey0", Storey0)
        .Field("StoreyCount", StoreyCount)
        .Field("Kind", Structures::ToString(Kind))
        .Field("ModX", ModX)
        .Field("ModZ", ModZ)
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Structures
