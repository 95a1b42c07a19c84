#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "TestServer.hpp"

namespace Kestrelmoor::TestServer {

// A script of server messages, one per line: the delay in milliseconds after the previous line
// (the first: after the greeting), the message's type name, then Field=value pairs. A value is
//   a bare word or a text in double quotes (which may hold spaces, \" and \\): a number,
//     True/False, a text, a UUID;
//   [v v ...]: a list of values;
//   {Field=v Field=v ...}: a nested record (a chunk coordinate is {X=1 Y=2 Z=3}).
// A bare word ends at white space, ']' or '}'. Fields not given keep their defaults. Every message
// is packed and read back once while the script is parsed, so one that could not be sent (a list
// over its cap, a chunk correction of an unknown mode) is an error of its line, not of the play.
// Blank lines and lines starting with '#' are skipped. Examples:
//   250 ChatMsg Sender=guide Text="welcome to town"
//   0 ActorSnapshotMsg Tick=9 Actors=[{ActorId=5 X=2560 Kind=1} {ActorId=6}]
struct ScriptError {
    int Line = 0;
    std::string Message;
};

std::variant<std::vector<ScriptedMessage>, ScriptError> ParseScript(std::string_view text);

} // namespace Kestrelmoor::TestServer
