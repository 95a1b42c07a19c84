#pragma once

#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "client/app/ClientMain.hpp"
#include "client/app/GameApp.hpp"
#include "client/world/DevPatternWorld.hpp"
#include "client/world/GeneratedChunkSource.hpp"

namespace Kestrelmoor::Client::EndToEnd {

// A player's session in steps, for end-to-end tests that drive the real client with xdotool. A
// step sends its xdotool arguments once when it begins (none: nothing to send) and ends when its
// condition, checked once a rendered frame, comes true; time is counted in frames and fixed steps
// of the client, never by the wall clock.
struct Step {
    std::string Name;
    std::string Xdotool;
    std::function<bool(GameApp&)> Done;
};

// Gives the window the keyboard and puts the pointer at (x, y) of it.
inline std::string FocusWindowAt(int x, int y)
{
    return "search --sync --name '^Kestrelmoor$' windowfocus --sync mousemove --sync --window %1 " +
           std::to_string(x) + " " + std::to_string(y);
}

inline bool RunTool(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs the client with `args` on the pattern world's generator (which streams in at once, so
// walking is never held), plays the steps in the window's render callback, and closes the window
// after the last one, or after `frameBudget` frames so that a run that stops progressing reports
// where. Returns the names of the steps reached; the client's exit code must be 0.
inline std::vector<std::string> RunSteps(const std::vector<std::string>& args, std::vector<Step>& steps,
                                         int frameBudget)
{
    std::vector<std::string> reached;
    testing::internal::CaptureStdout();
    const int code = ClientMain::Run(args, [&](GameApp& app) {
        app.Boot().UseGenerator([](std::uint64_t) -> World::GeneratedChunkSource::Generator {
            auto pattern = std::make_shared<World::DevPatternWorld>(World::DevPatternWorld::DefaultSeed);
            return [pattern](const Core::Worlds::ChunkCoord& c) { return pattern->TryGetChunk(c); };
        });
        app.Window().Render.push_back([&, index = std::size_t{0}, sent = false, frames = 0](double) mutable {
            if (++frames > frameBudget || index >= steps.size()) {
                app.Window().Close();
                return;
            }
            Step& step = steps[index];
            if (!sent) {
                sent = true;
                if (!step.Xdotool.empty() && !RunTool("xdotool " + step.Xdotool)) {
                    ADD_FAILURE() << "xdotool " << step.Xdotool << " failed";
                    app.Window().Close();
                    return;
                }
            }
            if (step.Done(app)) {
                reached.push_back(step.Name);
                ++index;
                sent = false;
            }
        });
    });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0) << out;
    if (reached.size() != steps.size())
        ADD_FAILURE() << "stopped before: " << steps[reached.size()].Name << "\n" << out;
    return reached;
}

inline std::vector<std::string> NamesOf(const std::vector<Step>& steps)
{
    std::vector<std::string> names;
    for (const Step& step : steps)
        names.push_back(step.Name);
    return names;
}

// The colour of the finished frame's pixel (x, y), counted from the top left, read from the
// window's back buffer before it is presented.
inline std::array<int, 3> FramePixel(GameApp& app, int x, int y)
{
    GLint bound = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    std::array<unsigned char, 4> rgba{};
    glReadPixels(x, app.Window().FramebufferSize().second - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(bound));
    return {rgba[0], rgba[1], rgba[2]};
}

} // namespace Kestrelmoor::Client::EndToEnd
