/*
 * Formats a town label as record text, with its fields in declaration order.
 */
#include "worldgen/tiers/TownLabel.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Tiers {

std::string TownLabel::ToString() const
{
    return Core::RecordText("TownLabel").Field("X", X).Field("Z", Z).Field("Name", Name).Field("Big", Big).Str();
}

} // namespace Kestrelmoor::WorldGen::Tiers
