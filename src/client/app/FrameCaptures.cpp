/*
 * Writes the framebuffer to BMP files and logs how each attempt went. Take serves both the smoke
 * run's final shot and the player's request, using RequestedScreenshotName when no path is set.
 * The two probe savers get their path from the caller and carry on after a system error, while
 * Take lets a failed final shot throw.
 */
#include "client/app/FrameCaptures.hpp"

#include <array>
#include <system_error>

#include "client/app/ClientOptions.hpp"
#include "client/rendering/Screenshot.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client {

FrameCaptures::FrameCaptures(const ClientOptions& options) : m_options(options) {}

bool FrameCaptures::FinalScreenshotDue(std::int32_t frameCounter) const
{
    // With SmokeFrames at 60 this holds for counter 59 alone.
    return m_options.Smoke && m_options.ScreenshotPath && frameCounter == m_options.SmokeFrames - 1;
}

std::string FrameCaptures::RequestedScreenshotName(const std::tm& localTime)
{
    // The stamp takes 15 characters and a terminator, so 32 leaves room.
    std::array<char, 32> stamp{};
    std::strftime(stamp.data(), stamp.size(), "%Y%m%d-%H%M%S", &localTime);
    return "kestrelmoor-" + std::string(stamp.data()) + ".bmp";
}

void FrameCaptures::Take(std::int32_t frameCounter, std::pair<int, int> framebufferSize, bool& screenshotRequested)
{
    const bool final = FinalScreenshotDue(frameCounter);
    if (!final && !screenshotRequested)
        return;
    // Cleared before saving, so a failed shot is not retried on every later frame. A request on
    // the final frame shares its one file.
    screenshotRequested = false;
    std::string path;
    if (m_options.ScreenshotPath) {
        path = *m_options.ScreenshotPath;
    } else {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        // Fills the caller's own struct, unlike localtime, which returns shared storage.
        localtime_r(&now, &local);
        path = RequestedScreenshotName(local);
    }
    const auto [width, height] = framebufferSize;
    try {
        Rendering::Screenshot::SaveBmp(width, height, path);
    } catch (const std::system_error& e) {
        // A shot the player asked for that cannot be written is reported, not fatal.
        if (final)
            throw;
        Core::LogErrorLine("client", "screenshot failed: " + path + " (" + e.what() + ")");
        return;
    }
    Core::LogLine("client", "screenshot saved: " + path);
}

void FrameCaptures::SaveStopShot(std::pair<int, int> framebufferSize, const std::filesystem::path& path)
{
    try {
        Rendering::Screenshot::SaveBmp(framebufferSize.first, framebufferSize.second, path);
    } catch (const std::system_error& e) {
        Core::LogErrorLine("probe", "WARNING - failed to write " + path.string() + ": " + e.what());
        // Returns early so that the success line is not logged after a failure.
        return;
    }
    Core::LogErrorLine("probe", "UI-free stop screenshot saved: " + path.string());
}

void FrameCaptures::SaveApproachCapture(std::pair<int, int> framebufferSize, const std::filesystem::path& path)
{
    // Only system errors are absorbed here; other exceptions reach the caller.
    try {
        Rendering::Screenshot::SaveBmp(framebufferSize.first, framebufferSize.second, path);
    } catch (const std::system_error& e) {
        Core::LogErrorLine("client", "approach capture failed: " + path.string() + " (" + e.what() + ")");
        return;
    }
    Core::LogLine("client", "approach capture saved: " + path.string());
}

} // namespace Kestrelmoor::Client
