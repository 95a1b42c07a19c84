#include "client/app/ClientMain.hpp"

#include <cstdio>

#include <fmt/format.h>
#include <typeinfo>

#include "client/app/GameApp.hpp"
#include "client/app/NativeAssets.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/state/ClientStateDir.hpp"
#include "platform/Demangle.hpp"
#include "platform/StackTrace.hpp"

namespace Kestrelmoor::Client {

namespace {

void WriteFatal(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace

std::string ClientMain::DescribeError(const std::exception& error)
{
    std::string text = Platform::TypeName(typeid(error)) + ": " + error.what() + "\n";
    auto trace = Platform::StackTrace::OfThrown(dynamic_cast<const void*>(&error));
    if (!trace || trace->Empty())
        trace = Platform::StackTrace::Current(1);
    text += trace->ToString();
    return text;
}

std::string ClientMain::NoDisplayLine(std::string_view glfwText)
{
    return fmt::format("no display: the window cannot open ({}). Set DISPLAY to a running X server, or run "
                       "without a screen under a virtual display: bash scripts/with-display.sh "
                       "build/src/client/kestrelmoor [options]\n",
                       glfwText);
}

int ClientMain::Run(std::span<const std::string> args, const AppReady& appReady)
{
    try {
        // Before anything loads a native library by name, so that such a load finds the copy the
        // program carries.
        NativeAssets::Ensure();
        // Next, so that every GLFW error from here on is kept for the report of a window that
        // cannot be opened.
        GameWindow::RegisterPlatform();
        const ClientOptions options = ClientOptions::Parse(args);
        if (options.WipeCache)
            ClientStateDir::WipeGenerationCache();

        GameApp app(options);
        if (appReady)
            appReady(app);
        int exitCode = 0;
        try {
            app.Window().Run();
            exitCode = app.ExitCode();
        } catch (...) {
            // The application is disposed before the error reaches the handler below.
            app.Dispose();
            throw;
        }
        app.Dispose();
        return exitCode;
    } catch (const NoDisplayError& error) {
        // Not a fault of the program: one line that says what to do instead of a stack trace.
        WriteFatal(NoDisplayLine(error.what()));
    } catch (const std::exception& error) {
        WriteFatal(DescribeError(error));
    } catch (...) {
        WriteFatal("unknown error (not derived from std::exception)\n" + Platform::StackTrace::Current().ToString());
    }
    return FatalExitCode;
}

} // namespace Kestrelmoor::Client
