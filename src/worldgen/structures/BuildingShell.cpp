/*
 * Writes a shell as record text, nesting the text of its bounds beside the colour material and the
 * building index.
 */
#include "worldgen/structures/BuildingShell.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Structures {

std::string BuildingShell::ToString() const
{
    return Core::RecordText("BuildingShell")
        .Field("Bounds", Bounds.ToString())
        .Field("ColorMaterial", ColorMaterial)
        .Field("Building", Building)
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Structures
