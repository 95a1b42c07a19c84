#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "TestServer.hpp"

namespace Kestrelmoor::TestServer {

// A script of server messages, one per line: the delay in milliseconds after the previous line
// (the first: after the greeting), the message's type name, then Field=value pairs for its
// scalar fields (numbers, True/False, text; text with spaces in double quotes). Fields not given
// keep their defaults; lists and nested records are left empty. Blank lines and lines starting
// with '#' are skipped. Example: 250 ChatMsg Sender=guide Text="welcome to town"
struct ScriptError {
    int Line = 0;
    std::string Message;
};

std::variant<std::vector<ScriptedMessage>, ScriptError> ParseScript(std::string_view text);

} // namespace Kestrelmoor::TestServer
