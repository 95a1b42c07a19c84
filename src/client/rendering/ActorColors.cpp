/*
 * Writes the five colours as one line of record text, passing each vector through VectorText,
 * which gives its three raw float components in angle brackets, in the order of the struct's
 * fields.
 */
#include "client/rendering/ActorColors.hpp"

#include <fmt/format.h>

#include "core/RecordText.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace {

std::string VectorText(const glm::vec3& v)
{
    return fmt::format("<{}, {}, {}>", v.x, v.y, v.z);
}

} // namespace

std::string ActorColors::ToString() const
{
    return Core::RecordText("ActorColors")
        .Field("Skin", VectorText(Skin))
        .Field("Hair", VectorText(Hair))
        .Field("Shirt", VectorText(Shirt))
        .Field("Pants", VectorText(Pants))
        .Field("Shoe", VectorText(Shoe))
        .Str();
}

} // namespace Kestrelmoor::Client::Rendering
