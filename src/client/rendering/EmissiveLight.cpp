/*
 * Formats a point light as text by chaining its four fields, in declaration order, into a record
 * builder, with both vectors converted by VectorText first.
 */
#include "client/rendering/EmissiveLight.hpp"

#include "client/text/VectorText.hpp"
#include "core/RecordText.hpp"

namespace Kestrelmoor::Client::Rendering {

std::string EmissiveLight::ToString() const
{
    return Core::RecordText("EmissiveLight")
        .Field("LocalPos", VectorText(LocalPos))
        .Field("Color", VectorText(Color))
        .Field("Radius", Radius)
        .Field("RoomLight", RoomLight)
        .Str();
}

} // namespace Kestrelmoor::Client::Rendering
