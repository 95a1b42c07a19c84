/*
 * Formats a rectangle's position and size as labelled text through Core::RecordText.
 */
#include "client/ui/HudRect.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::Client {

std::string HudRect::ToString() const
{
    return Core::RecordText("HudRect").Field("X", X).Field("Y", Y).Field("Width", Width).Field("Height", Height).Str();
}

} // namespace Kestrelmoor::Client
