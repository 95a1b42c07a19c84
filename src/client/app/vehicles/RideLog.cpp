/*
 * Writes a comma-separated log in which some columns compare a frame with the one before it. Write
 * opens the file when the first row arrives and passes each frame to FormatRow, which builds the
 * text and then stores the values for the next comparison. Without a path, nothing is opened or
 * written.
 */
#include "client/app/vehicles/RideLog.hpp"

#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <glm/geometric.hpp>

namespace Kestrelmoor::Client {

std::unique_ptr<std::ofstream> OpenBufferedLog(const std::filesystem::path& path, std::array<char, 1024>& buffer,
                                               std::string_view header, const char* what)
{
    auto file = std::make_unique<std::ofstream>();
    // The buffer is handed over before open, since a file stream may ignore one set later. The
    // stream keeps using the caller's array, which must therefore outlive it.
    file->rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    file->open(path, std::ios::binary | std::ios::trunc);
    // Streams do not throw on a failed open by default, so the state is tested and turned into an
    // exception.
    if (!*file)
        throw std::filesystem::filesystem_error(what, path, std::make_error_code(std::errc::io_error));
    *file << header << '\n';
    return file;
}

RideLog::RideLog(std::optional<std::string> path) : m_path(std::move(path)) {}

RideLog::~RideLog()
{
    Close();
}

void RideLog::Open()
{
    if (m_path)
        m_file = OpenBufferedLog(*m_path, m_buffer, Header, "cannot create the ride log");
}

// Call it once per frame, in order, because it advances the row number and the remembered values.
// The arguments must keep the column order of Header.
std::string RideLog::FormatRow(const Frame& frame)
{
    const bool predicted = frame.Predicted.has_value();
    const glm::vec3 h = frame.Predicted.value_or(glm::vec3(0.0f));
    const glm::vec3 relative = h - glm::vec3(frame.Eye);
    // Milliseconds since the seating step: 12.500 against 12.484 gives 16, and -1 means there was
    // none.
    const double updAgeMs = frame.SeatedStepTime ? (frame.T - *frame.SeatedStepTime) * 1000.0 : -1.0;
    // Needs a prediction in this row and the previous one; otherwise the start of a ride would
    // show up as a huge jump. An offset from the eye that goes from (0, -1, 2) to (0, -1, 2.05)
    // gives 0.05.
    const float jitter = predicted && m_previousPredicted ? glm::length(relative - m_previousRelative) : 0.0f;
    const float gap = predicted && frame.SeatedStepTime ? glm::distance(h, frame.SeatedVehiclePosition) : 0.0f;
    // fmt's plain specifiers ignore the locale, so the separator is always a point.
    std::string row = fmt::format(
        "{},{:.4f},{:.2f},{:.2f},{:.3f},{:.3f},{:.3f},{},{},{},{:.3f},{:.3f},{:.3f},{:.4f},{:.4f},{:.3f},{:.3f},{:.3f},"
        "{:.2f},{},{},{},{:.1f}",
        m_row, frame.T, frame.DtMs, updAgeMs, frame.OffsetTicks, frame.TargetOffsetTicks,
        frame.TargetOffsetTicks - frame.OffsetTicks, frame.Beacons, frame.Stale, predicted ? 1 : 0, h.x, h.y, h.z,
        jitter, gap, frame.Eye.x, frame.Eye.y, frame.Eye.z, frame.PauseTotalMs - m_previousPauseTotalMs,
        frame.Collections[0], frame.Collections[1], frame.Collections[2], frame.Fps);
    ++m_row;
    m_previousPauseTotalMs = frame.PauseTotalMs;
    m_previousRelative = relative;
    m_previousPredicted = predicted;
    return row;
}

void RideLog::Write(const Frame& frame)
{
    if (!m_path)
        return;
    if (!m_file)
        Open();
    *m_file << FormatRow(frame) << '\n';
}

// May be called repeatedly, or before anything was opened.
void RideLog::Close()
{
    if (m_file)
        m_file->close();
    m_file.reset();
}

} // namespace Kestrelmoor::Client
