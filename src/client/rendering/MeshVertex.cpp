/*
 * Formats a vertex as record text for reading, adding its fields in declaration order through one
 * chain of calls on the builder.
 */
#include "client/rendering/MeshVertex.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::Client::Rendering {

std::string MeshVertex::ToString() const
{
    return Core::RecordText("MeshVertex")
        .Field("X", X)
        .Field("Y", Y)
        .Field("Z", Z)
        .Field("Normal", Normal)
        .Field("Material", Material)
        .Field("Ao", Ao)
        .Field("Flags", Flags)
        .Str();
}

} // namespace Kestrelmoor::Client::Rendering
