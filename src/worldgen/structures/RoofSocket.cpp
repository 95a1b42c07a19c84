/*
 * Writes a roof socket as record text, with its programme by name.
 */
#include "worldgen/structures/RoofSocket.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Structures {

std::string RoofSocket::ToString() const
{
    // The qualifier is needed because the member ToString hides the free function.
    return Core::RecordText("RoofSocket").Field("Volume", Volume).Field("Program", Structures::ToString(Program)).Str();
}

} // namespace Kestrelmoor::WorldGen::Structures
