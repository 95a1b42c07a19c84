/*
 * Writes a hint as record text for display or logs.
 */
#include "client/input/GamepadPrompt.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::Client {

std::string GamepadPrompt::ToString() const
{
    // The name is empty for a glyph outside the enumeration, which is then written as its number,
    // such as 16.
    const std::string_view name = EnumName(Glyph);
    return Core::RecordText("GamepadPrompt")
        .Field("Glyph", name.empty() ? std::to_string(static_cast<std::int32_t>(Glyph)) : std::string(name))
        .Field("Action", Action)
        .Str();
}

} // namespace Kestrelmoor::Client
