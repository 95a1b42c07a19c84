#pragma once

#include <exception>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace Kestrelmoor::Client {

class GameApp;

// The client's main routine: parses the command line, runs the application in its window until
// the window closes and returns the process exit code.
class ClientMain {
public:
    // Called with the application once it is constructed, before the window loop starts.
    using AppReady = std::function<void(GameApp&)>;

    // `args` excludes the program path. Any error from start-up, the window loop or disposal is
    // written with its type, message and stack trace to standard error, and gives exit code 2;
    // a missing display is written as NoDisplayLine alone (exit 2 as well).
    static int Run(std::span<const std::string> args, const AppReady& appReady = {});

    // "Type: message" and the stack trace where the error was thrown (else where it was caught).
    static std::string DescribeError(const std::exception& error);

    // The one line (with its newline) that ends a start without a display, around GLFW's reason.
    static std::string NoDisplayLine(std::string_view glfwText);

    static constexpr int FatalExitCode = 2;
};

} // namespace Kestrelmoor::Client
