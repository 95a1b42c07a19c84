#pragma once

#include <cstdint>

namespace Kestrelmoor::Client {

// The formulas from which the shell derives the radii and budgets it hands to the chunk sources
// and renderers. Radii are in chunks of 32 voxels unless said; every view distance is first
// clamped to 10..32.
class ViewScaling {
public:
    static constexpr std::int64_t MinCpuRetentionBytes = 2ll << 30;
    static constexpr std::int64_t MaxCpuRetentionBytes = 4ll << 30;

    // clamp(view distance, 10, 32) + 12, at most 40.
    static std::int32_t PeakRadius(std::int32_t viewDistance);

    // The physical memory this process may use (the machine's, or its control group's lower
    // limit); 8 GiB when the system does not say.
    static std::int64_t DetectedPhysicalRamBytes();
    static constexpr std::int64_t UnknownPhysicalRamBytes = 8ll << 30;

    // A quarter of DetectedPhysicalRamBytes, clamped to 2 GiB .. 4 GiB.
    static std::int64_t DefaultCpuRetentionBytes();
    // The same for a machine of this many bytes (0 when unknown gives 2 GiB).
    static std::int64_t DefaultCpuRetentionBytes(std::int64_t physicalBytes);

    // clamp(view distance, 10, 32) + round(12 * clamp(altitude / 384, 0, 1)), halves to even,
    // at most 40.
    static std::int32_t AltitudeRadius(std::int32_t viewDistance, double altitude);

    // 2 at or below the ground plane, else clamp(ceil(altitude / 32) + 2, 2, 14).
    static std::int32_t VerticalRadiusDownFor(double altitude);

    // max(16, floor(16 c^2 / 100)) with c the clamped view distance.
    static std::int32_t RushedUploadsPerFrame(std::int32_t viewDistance);

    // ceil(c * 16 / 10) far tiles with c the clamped view distance.
    static std::int32_t VistaLoadRadiusTiles(std::int32_t viewDistance);

    // VistaLoadRadiusTiles * 256 * 1.025 voxels.
    static float FogEnd(std::int32_t viewDistance);

    static constexpr std::int32_t ClampedView(std::int32_t viewDistance)
    {
        return viewDistance < 10 ? 10 : viewDistance > 32 ? 32 : viewDistance;
    }
};

} // namespace Kestrelmoor::Client
