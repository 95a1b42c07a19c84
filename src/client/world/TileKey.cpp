/*
 * Renders a tile key as record text, X first and then Z.
 */
#include "client/world/TileKey.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::Client::World {

std::string TileKey::ToString() const
{
    return Core::RecordText("TileKey").Field("X", X).Field("Z", Z).Str();
}

} // namespace Kestrelmoor::Client::World
