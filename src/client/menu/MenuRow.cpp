/*
 * Writes a menu row or a hit rectangle as text, field by field in declaration order; a missing
 * Value or Hint reads the same as an empty one, although operator== tells them apart.
 */
#include "client/menu/MenuRow.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::Client {

std::string MenuRow::ToString() const
{
    return Core::RecordText("MenuRow")
        .Field("Id", Id)
        .Field("Label", Label)
        .Field("Value", Value.value_or(""))
        .Field("Hint", Hint.value_or(""))
        .Str();
}

std::string MenuHitRect::ToString() const
{
    return Core::RecordText("MenuHitRect")
        .Field("Id", Id)
        .Field("X", X)
        .Field("Y", Y)
        .Field("W", W)
        .Field("H", H)
        .Str();
}

} // namespace Kestrelmoor::Client
