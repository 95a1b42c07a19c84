#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <glm/vec3.hpp>

namespace Kestrelmoor::Client {

// Creates (or truncates) a text log of its own with a buffer of `buffer`'s size and writes its
// header line. A file that cannot be created raises a filesystem error.
std::unique_ptr<std::ofstream> OpenBufferedLog(const std::filesystem::path& path, std::array<char, 1024>& buffer,
                                               std::string_view header, const char* what);

// The ride log (--ride-log FILE): one row per frame with a world built, recording the transit
// clock, the ridden vehicle as predicted and the eye, so a jittering ride can be read afterwards.
// Numbers are written with a point whatever the locale. Opened on the first row, kept across
// world rebuilds, closed at shut-down. Main thread.
class RideLog {
public:
    static constexpr std::string_view Header = "frame,t,dtMs,updAgeMs,offset,target,errTicks,beacons,stale,riding,hx,"
                                               "hy,hz,relJitterVox,attachGapVox,ex,ey,ez,gcPauseMsDelta,gen0,gen1,"
                                               "gen2,fps";

    // What one frame contributes.
    struct Frame {
        double T = 0.0;
        double DtMs = 0.0;
        // The last fixed step that seated the player in a ridden vehicle, and the vehicle position
        // it used; none before the first.
        std::optional<double> SeatedStepTime;
        glm::vec3 SeatedVehiclePosition{0.0f};
        double OffsetTicks = 0.0;
        double TargetOffsetTicks = 0.0;
        std::int32_t Beacons = 0;
        // The transit predictor's stale count, -1 without a predictor.
        std::int32_t Stale = -1;
        // The ridden vehicle's predicted position, when there is one.
        std::optional<glm::vec3> Predicted;
        glm::dvec3 Eye{0.0};
        // The memory manager's accumulated pause time and collection counts; this runtime has no
        // collector, so the frame passes zeros and the columns stay.
        double PauseTotalMs = 0.0;
        std::array<std::int64_t, 3> Collections{};
        float Fps = 0.0f;
    };

    explicit RideLog(std::optional<std::string> path);
    ~RideLog();
    RideLog(const RideLog&) = delete;
    RideLog& operator=(const RideLog&) = delete;

    bool Enabled() const { return m_path.has_value(); }
    bool IsOpen() const { return m_file != nullptr; }

    // `GameApp.OpenRideLog`: creates the file anew and writes the header.
    void Open();
    // The row of a frame (without the line end), numbering it and remembering what the next row
    // compares against.
    std::string FormatRow(const Frame& frame);
    // Opens the log on the first row, then writes the row.
    void Write(const Frame& frame);
    void Close();

private:
    std::optional<std::string> m_path;
    std::array<char, 1024> m_buffer{};
    std::unique_ptr<std::ofstream> m_file;
    std::int32_t m_row = 0;
    double m_previousPauseTotalMs = 0.0;
    glm::vec3 m_previousRelative{0.0f};
    bool m_previousPredicted = false;
};

} // namespace Kestrelmoor::Client
