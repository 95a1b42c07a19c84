// kestrelmoor-test-server: a loopback game server for tests and local play. Prints "port=N" once
// bound, then serves until the time is up (or forever with --seconds 0), and prints what it
// received when it ends.
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "ScriptFile.hpp"
#include "TestServer.hpp"
#include "core/NumberText.hpp"
#include "protocol/MessageTypes.hpp"

using namespace Kestrelmoor;

namespace {

// Hands back exit status 2, so a parsing branch can end main with a single return; a script that
// can't be loaded or a port that can't be bound gives 1 instead.
int Usage()
{
    std::fprintf(stderr, "usage: kestrelmoor-test-server [--port P] [--seed S] [--spawn X,Y,Z] [--border CX,CZ,R] [--queue N] "
                         "[--reject REASON [--welcome-after-reject]] [--script FILE] [--seconds N]\n");
    return 2;
}

// Three comma-separated 64-bit integers.
std::optional<std::array<std::int64_t, 3>> ParseTriple(const std::string& text)
{
    std::vector<std::int64_t> values;
    std::size_t start = 0;
    // The comparison includes the end of the text so that a trailing comma is still noticed: in
    // "1,2,3," the last comma sits at 5, start becomes 6, equal to the size, and the empty last
    // part goes to the parser too. Stopping one earlier would accept that text as three values.
    while (start <= text.size()) {
        const auto comma = text.find(',', start);
        // In "10,64,-5" the commas at 2 and 5 give parts of length 2 and 2; the third search finds
        // none, so the part runs to the end of the text.
        const auto part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const auto value = Core::NumberText::ParseInteger<std::int64_t>(part);
        if (!value)
            return std::nullopt;
        values.push_back(*value);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // The count is checked only after the loop, so "1,2" and "1,2,3,4" both fail here although
    // each number parses.
    if (values.size() != 3)
        return std::nullopt;
    return std::array<std::int64_t, 3>{values[0], values[1], values[2]};
}

} // namespace

// Options are gathered first, then the server is built, its script loaded, the socket checked and
// the port announced, so a reader that sees the port line knows the script was accepted.
int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    TestServer::TestServerConfig config;
    std::uint16_t port = 0;
    int seconds = 30;
    std::optional<std::string> scriptPath;
    // An option that takes a value moves i past it. One standing last has no value, matches no
    // branch and ends in the usage text, as an unknown word does.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--port" && hasValue) {
            const auto v = Core::NumberText::ParseInteger<std::uint16_t>(args[++i]);
            if (!v)
                return Usage();
            port = *v;
        } else if (args[i] == "--seed" && hasValue) {
            const auto v = Core::NumberText::ParseInteger<std::int64_t>(args[++i]);
            if (!v)
                return Usage();
            config.Seed = *v;
        } else if (args[i] == "--spawn" && hasValue) {
            const auto v = ParseTriple(args[++i]);
            if (!v)
                return Usage();
            config.SpawnX = (*v)[0];
            config.SpawnY = (*v)[1];
            config.SpawnZ = (*v)[2];
        } else if (args[i] == "--border" && hasValue) {
            const auto v = ParseTriple(args[++i]);
            if (!v)
                return Usage();
            config.BorderCentreX = (*v)[0];
            config.BorderCentreZ = (*v)[1];
            config.BorderRadius = (*v)[2];
        } else if (args[i] == "--queue" && hasValue) {
            // Parsing as unsigned keeps a negative count out of QueueSteps, which is a plain int.
            const auto v = Core::NumberText::ParseInteger<std::uint16_t>(args[++i]);
            if (!v)
                return Usage();
            config.QueueSteps = *v;
        } else if (args[i] == "--reject" && hasValue) {
            config.RejectReason = args[++i];
        } else if (args[i] == "--script" && hasValue) {
            scriptPath = args[++i];
        } else if (args[i] == "--welcome-after-reject") {
            config.WelcomeAfterReject = true;
        } else if (args[i] == "--seconds" && hasValue) {
            const auto v = Core::NumberText::ParseInteger<int>(args[++i]);
            // Zero is kept for running without a limit; a negative number would put the deadline
            // in the past.
            if (!v || *v < 0)
                return Usage();
            seconds = *v;
        } else {
            return Usage();
        }
    }
    // Tested after the loop so that the two options may come in either order.
    if (config.WelcomeAfterReject && !config.RejectReason)
        return Usage();

    TestServer::TestServer server(config, port);
    if (scriptPath) {
        // Binary mode keeps line endings as they are in the file on Windows too.
        std::ifstream file(*scriptPath, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "kestrelmoor-test-server: cannot read %s\n", scriptPath->c_str());
            return 1;
        }
        std::ostringstream text;
        text << file.rdbuf();
        auto parsed = TestServer::ParseScript(text.str());
        if (const auto* error = std::get_if<TestServer::ScriptError>(&parsed)) {
            std::fprintf(stderr, "kestrelmoor-test-server: %s:%d: %s\n", scriptPath->c_str(), error->Line,
                         error->Message.c_str());
            return 1;
        }
        server.SetScript(std::move(std::get<std::vector<TestServer::ScriptedMessage>>(parsed)));
    }
    if (!server.IsOpen()) {
        std::fprintf(stderr, "kestrelmoor-test-server: cannot bind 127.0.0.1:%u\n", static_cast<unsigned>(port));
        return 1;
    }
    // Asks the socket rather than printing the option, since port 0 lets the system choose.
    std::printf("port=%u\n", static_cast<unsigned>(server.Port()));
    // Stdout is usually buffered in full when piped, so without the flush a parent process waiting
    // for the port would not see it while the server runs.
    std::fflush(stdout);
    // With 0 seconds this deadline is already reached, but the loop tests for 0 first and never
    // consults it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // With a time limit the server also ends once a client has come and gone.
    while (seconds == 0 || std::chrono::steady_clock::now() < until) {
        server.Pump(std::chrono::milliseconds(50));
        // No clients are connected before the first one arrives either, so ClientsLeft must be
        // above 0 before an empty server counts as finished.
        if (seconds != 0 && server.ClientsLeft > 0 && server.ConnectedClients() == 0)
            break;
    }
    // Which kind of identity each greeting carried (0 for a nil UUID, 4 for a random one).
    for (const auto& hello : server.ReceivedOf<Protocol::Messages::HelloMsg>())
        std::printf("greeting uuid-version=%u\n", static_cast<unsigned>(hello.ClientUuid.Bytes[6] >> 4));
    // The map is ordered by key, so the lines come out by ascending id, not by arrival.
    for (const auto& [id, count] : server.ReceivedCounts)
        std::printf("received id=%u count=%d\n", static_cast<unsigned>(id), count);
    std::fflush(stdout);
    return 0;
}
