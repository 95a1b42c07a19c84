/*
 * Formats the fog colour and its start and end distances as one named text record, leaving the
 * settings unchanged.
 */
#include "client/rendering/FogSettings.hpp"

#include "client/text/VectorText.hpp"
#include "core/RecordText.hpp"

namespace Kestrelmoor::Client::Rendering {

std::string FogSettings::ToString() const
{
    return Core::RecordText("FogSettings")
        .Field("Color", VectorText(Color))
        .Field("Start", Start)
        .Field("End", End)
        .Str();
}

} // namespace Kestrelmoor::Client::Rendering
