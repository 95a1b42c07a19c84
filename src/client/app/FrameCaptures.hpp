#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>

namespace Kestrelmoor::Client {

struct ClientOptions;

// The screenshots taken at the very end of a frame, after every pass and overlay, so that they
// show the finished picture: the final screenshot of a smoke run with --screenshot, taken on frame
// N - 1 (the run closes on frame N), and the one the player asks for (F10). Main thread, GL
// context current.
class FrameCaptures {
public:
    explicit FrameCaptures(const ClientOptions& options);

    // Whether the frame with this counter ends with the final screenshot.
    bool FinalScreenshotDue(std::int32_t frameCounter) const;

    // Saves what is due from the framebuffer of the given size and logs each file. A set
    // `screenshotRequested` is taken (cleared) and saved at the --screenshot path, or without one
    // under a name made of the local time in the current directory.
    void Take(std::int32_t frameCounter, std::pair<int, int> framebufferSize, bool& screenshotRequested);

    // The UI-free screenshot of a probe stop (its frame drew no 2-D overlay), logged on standard
    // error. A file that cannot be written is reported there too; the stop goes on.
    void SaveStopShot(std::pair<int, int> framebufferSize, const std::filesystem::path& path);
    // A probe's approach capture, logged on standard output; a failure is reported, not fatal.
    void SaveApproachCapture(std::pair<int, int> framebufferSize, const std::filesystem::path& path);

    // "kestrelmoor-yyyyMMdd-HHmmss.bmp" of a local time.
    static std::string RequestedScreenshotName(const std::tm& localTime);

private:
    const ClientOptions& m_options;
};

} // namespace Kestrelmoor::Client
