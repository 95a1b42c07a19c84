/*
 * Picks a standing height by the kind of world, trying the generated outdoor world first and the
 * pattern world second, with the caller's own height as the fallback.
 */
#include "client/app/GroundHeight.hpp"

#include <cmath>

#include "client/app/joining/WorldConstruction.hpp"
#include "client/world/DevPatternWorld.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "core/IntMath.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"

namespace Kestrelmoor::Client {

namespace {

std::int64_t TowardZero(double v)
{
    // Flooring the magnitude and restoring the sign truncates: -2.7 gives -2, where a plain floor
    // would give -3.
    return v < 0 ? -Core::SaturatingFloor<std::int64_t>(-v) : Core::SaturatingFloor<std::int64_t>(v);
}

} // namespace

float GroundHeight::GroundYAt(const BuiltWorld* world, float feetY, double x, double z)
{
    if (world == nullptr)
        return feetY;
    if (world->Generated && world->Generated->Outdoor())
        return static_cast<float>(world->Generated->Outdoor()->SampleColumn(TowardZero(x), TowardZero(z)).Ground) + 1.0f;
    if (dynamic_cast<const World::DevPatternWorld*>(world->Source.get()) != nullptr)
        return DevPatternStandingY;
    // This also covers a built world of some other kind.
    return feetY;
}

} // namespace Kestrelmoor::Client
