/*
 * Prints the outcome of a move as record text, with the box nested as its own text before the
 * flags.
 */
#include "client/physics/MoveResult.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::Client::Physics {

std::string MoveResult::ToString() const
{
    return Core::RecordText("MoveResult")
        .Field("Box", Box.ToString())
        .Field("HitX", HitX)
        .Field("HitY", HitY)
        .Field("HitZ", HitZ)
        .Field("Landed", Landed)
        .Str();
}

} // namespace Kestrelmoor::Client::Physics
