/*
 * Formats a module rectangle as record text, its fields in declaration order.
 */
#include "worldgen/structures/ModuleRect.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Structures {

std::string ModuleRect::ToString() const
{
    return Core::RecordText("ModuleRect").Field("X", X).Field("Z", Z).Field("W", W).Field("D", D).Str();
}

} // namespace Kestrelmoor::WorldGen::Structures
