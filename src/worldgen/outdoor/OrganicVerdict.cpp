/*
 * Writes an organic-street verdict as record text, the block coordinates first and the flag last.
 */
#include "worldgen/outdoor/OrganicVerdict.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

std::string OrganicVerdict::ToString() const
{
    return Core::RecordText("OrganicVerdict").Field("Bx", Bx).Field("Bz", Bz).Field("Organic", Organic).Str();
}

} // namespace Kestrelmoor::WorldGen::Outdoor
