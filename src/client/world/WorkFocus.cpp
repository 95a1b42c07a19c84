/*
 * Prints a focus record as text and compares two records by value, with SameField deciding each
 * pair of floats.
 */
#include "client/world/WorkFocus.hpp"

#include <cmath>

#include "core/RecordText.hpp"

namespace Kestrelmoor::Client::World {

namespace {

bool SameField(float a, float b)
{
    // NaN is unequal even to itself, hence the second test; 0.0 and -0.0 count as equal.
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

std::string WorkFocus::ToString() const
{
    return Core::RecordText("WorkFocus")
        .Field("X", X)
        .Field("Y", Y)
        .Field("Z", Z)
        .Field("ForwardX", ForwardX)
        .Field("ForwardY", ForwardY)
        .Field("ForwardZ", ForwardZ)
        .Str();
}

bool operator==(const WorkFocus& a, const WorkFocus& b)
{
    return SameField(a.X, b.X) && SameField(a.Y, b.Y) && SameField(a.Z, b.Z) && SameField(a.ForwardX, b.ForwardX) &&
           SameField(a.ForwardY, b.ForwardY) && SameField(a.ForwardZ, b.ForwardZ);
}

} // namespace Kestrelmoor::Client::World
