#include "client/app/FrameCaptures.hpp"

#include "client/app/ClientOptions.hpp"
#include "client/rendering/Screenshot.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client {

FrameCaptures::FrameCaptures(const ClientOptions& options) : m_options(options) {}

bool FrameCaptures::FinalScreenshotDue(std::int32_t frameCounter) const
{
    return m_options.Smoke && m_options.ScreenshotPath && frameCounter == m_options.SmokeFrames - 1;
}

void FrameCaptures::Take(std::int32_t frameCounter, std::pair<int, int> framebufferSize)
{
    if (!FinalScreenshotDue(frameCounter))
        return;
    const auto [width, height] = framebufferSize;
    Rendering::Screenshot::SaveBmp(width, height, *m_options.ScreenshotPath);
    Core::LogLine("client", "screenshot saved: " + *m_options.ScreenshotPath);
}

} // namespace Kestrelmoor::Client
