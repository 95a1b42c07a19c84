/*
 * Computes radii, upload counts, fog distance and a memory budget from the view distance, the
 * altitude and the machine's memory. The functions keep no state; those taking a view distance
 * pass it through ClampedView first, so out-of-range input is harmless to the arithmetic after it.
 */
#include "client/config/ViewScaling.hpp"

#include <algorithm>
#include <cmath>

#include "platform/ProcessMemory.hpp"

namespace Kestrelmoor::Client {

namespace {

constexpr std::int32_t MaxRadius = 40;

} // namespace

std::int32_t ViewScaling::PeakRadius(std::int32_t viewDistance)
{
    // Equals AltitudeRadius at altitude 384 or more: 20 gives 32, and from 28 upwards the cap of
    // 40 holds.
    return std::min(ClampedView(viewDistance) + 12, MaxRadius);
}

std::int64_t ViewScaling::DetectedPhysicalRamBytes()
{
    const std::int64_t bytes = Platform::ProcessMemory::AvailableMemoryBytes();
    return bytes > 0 ? bytes : UnknownPhysicalRamBytes;
}

std::int64_t ViewScaling::DefaultCpuRetentionBytes()
{
    return DefaultCpuRetentionBytes(DetectedPhysicalRamBytes());
}

std::int64_t ViewScaling::DefaultCpuRetentionBytes(std::int64_t physicalBytes)
{
    return std::clamp(physicalBytes / 4, MinCpuRetentionBytes, MaxCpuRetentionBytes);
}

std::int32_t ViewScaling::AltitudeRadius(std::int32_t viewDistance, double altitude)
{
    // A NaN altitude counts as the ground (no extra reach).
    const double share = std::isnan(altitude) ? 0.0 : std::clamp(altitude / 384.0, 0.0, 1.0);
    // nearbyint rounds halves to even in the default rounding mode.
    const auto extra = static_cast<std::int32_t>(std::nearbyint(12.0 * share));
    return std::min(ClampedView(viewDistance) + extra, MaxRadius);
}

std::int32_t ViewScaling::VerticalRadiusDownFor(double altitude)
{
    // The negated test also catches NaN, which must not reach the integer conversion below.
    if (!(altitude > 0.0))
        return 2;
    // Large altitudes are clamped before the conversion so it cannot overflow.
    const double steps = std::ceil(std::min(altitude, 1e6) / 32.0) + 2.0;
    // Altitude 100 gives ceil(3.125) + 2 = 6; anything above 352 reaches the limit of 14.
    return std::clamp(static_cast<std::int32_t>(steps), 2, 14);
}

std::int32_t ViewScaling::RushedUploadsPerFrame(std::int32_t viewDistance)
{
    const std::int32_t c = ClampedView(viewDistance);
    // Grows with the square of the radius, as the covered area does: 10 gives 16, 20 gives 64, 32
    // gives 163.
    return std::max(16, 16 * c * c / 100);
}

std::int32_t ViewScaling::VistaLoadRadiusTiles(std::int32_t viewDistance)
{
    // Adding 9 before dividing by 10 rounds up in integers: 32 gives 521 / 10 = 52, for 51.2.
    return (ClampedView(viewDistance) * 16 + 9) / 10;
}

float ViewScaling::FogEnd(std::int32_t viewDistance)
{
    return static_cast<float>(VistaLoadRadiusTiles(viewDistance) * 256 * 1.025);
}

} // namespace Kestrelmoor::Client
