#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::Client {

// When an armed join flight leaves the title-menu view: once enough of the world is drawn to be
// worth flying into and the destination is mostly generated (or the wait has gone on long
// enough), or never, when nothing presentable has come after 25 seconds and the camera snaps to
// the player instead. The texts are the "[woosh]" log lines of both outcomes.
class JoinFlightLaunch {
public:
    static constexpr std::int32_t PresentableMeshedChunks = 150;
    static constexpr std::int32_t PresentableVistaTiles = 60;
    static constexpr double ReadyFraction = 0.7;
    static constexpr double ReadyWaitSeconds = 8.0;
    static constexpr double GiveUpSeconds = 25.0;

    enum class Decision { Wait, Launch, GiveUp };

    // `GameApp.WorldPresentable`: enough of the world is drawn to be shown (`meshed` chunks or
    // visible `vista` tiles).
    static bool Presentable(std::int32_t meshed, std::int32_t vista)
    {
        return meshed >= PresentableMeshedChunks || vista >= PresentableVistaTiles;
    }

    // `meshed` chunks and visible `vista` tiles drawn, the `ready` fraction of the destination that
    // is generated, and the seconds since the flight was armed.
    static Decision Decide(std::int32_t meshed, std::int32_t vista, double ready, double waitedSeconds);

    static std::string LaunchText(std::int32_t meshed, std::int32_t vista, double ready, double heldSeconds,
                                  float arcLiftVoxels);
    static std::string GiveUpText(std::int32_t meshed, std::int32_t vista);
};

} // namespace Kestrelmoor::Client
