// Connects to a game server's transport, prints every transport event as it is polled and closes
// the connection after a while; optionally sends reliable payloads and waits for their
// acknowledgements. Exit 0 when the connection was made (and everything sent was delivered), 1
// when not.
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "ToolCommand.hpp"
#include "core/NumberText.hpp"
#include "net/GameClient.hpp"
#include "net/NetManager.hpp"
#include "net/NetPeer.hpp"
#include "net/TooBigPacketException.hpp"
#include "platform/RandomUuid.hpp"
#include "core/Uuid.hpp"
#include "protocol/MessageSerializer.hpp"
#include "protocol/MessageTypes.hpp"
#include "protocol/NetDataWriter.hpp"

namespace Kestrelmoor::Tool {

int RunNetConnect(std::span<const std::string> args);

namespace {

const ToolCommand NetConnectCommand = RegisterCommand(
    {"net-connect", "HOST[:PORT] [--seconds N] [--send-reliable N --size B] [--hello NAME]", RunNetConnect});

// Used when the target names no port, as in "host" or "[::1]".
constexpr std::uint16_t DefaultPort = 8777;
constexpr int ChannelsPerMethod = 33;

// Where to connect. Host holds no brackets, and ParseTarget refuses an empty host and port 0, so a
// Target it returns has neither.
struct Target {
    std::string Host;
    std::uint16_t Port = DefaultPort;
};

// "host", "host:port", "[v6]:port", or a bare IPv6 literal (more than one colon).
std::optional<Target> ParseTarget(std::string_view text)
{
    Target t;
    std::string_view portText;
    // "[::1]:9000" gives the host "::1" and the port text "9000". After the closing bracket only
    // nothing or a colon may follow, so "[::1]9000" is refused.
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        t.Host = std::string(text.substr(1, close - 1));
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (!rest.starts_with(':'))
                return std::nullopt;
            portText = rest.substr(1);
        }
    } else if (const auto colon = text.rfind(':'); colon != std::string_view::npos && text.find(':') == colon) {
        // Reached only when the first colon is also the last. A text with several colons falls to
        // the next branch and becomes the host whole, since its last group cannot be told from a
        // port.
        t.Host = std::string(text.substr(0, colon));
        portText = text.substr(colon + 1);
    } else {
        t.Host = std::string(text);
    }
    if (t.Host.empty())
        return std::nullopt;
    // The second test catches "host:", whose port text is empty: it goes through the port check
    // instead of quietly taking the default port.
    if (!portText.empty() || text.ends_with(':')) {
        const auto port = Core::NumberText::ParseInteger<std::uint16_t>(portText);
        if (!port || *port == 0)
            return std::nullopt;
        t.Port = *port;
    }
    return t;
}

// Text from the server goes to the terminal: control characters (C0, DEL, C1) are shown as
// \xNN so a message cannot move the cursor or change the terminal's state.
std::string Printable(std::string_view text)
{
    // Works on bytes, not characters: the bytes of other UTF-8 sequences pass through unchanged,
    // so accented text stays readable.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // UTF-8 writes the C1 controls U+0080 to U+009F as C2 followed by 80 to 9F. The pair
        // becomes one escape named after the code point: C2 9B prints as \x9B, and the extra step
        // of i skips its second byte.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            out += fmt::format("\\x{:02X}", static_cast<unsigned char>(text[i + 1]));
            ++i;
        } else if (c < 0x20 || c == 0x7F || c == '\\') {
            // The backslash is escaped too, as \x5C, so a message that spells out "\x1B" in plain
            // characters cannot be mistaken for an escaped control byte.
            out += fmt::format("\\x{:02X}", c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace

// Parses the options, hooks callbacks onto the listener, then connects and polls until something
// ends the wait. The callbacks share the flags and counters below by reference and without a lock,
// so they must run on this thread, from within PollEvents. The listener is declared before the
// manager that refers to it and therefore outlives it.
int RunNetConnect(std::span<const std::string> args)
{
    std::optional<Target> target;
    int seconds = 10;
    std::optional<int> sendCount;
    std::optional<int> sendSize;
    std::optional<std::string> helloName;
    // An option given last without its value matches none of the value branches and, as it starts
    // with "--", ends in the usage text. A repeated option overwrites the earlier value, but a
    // second target is refused.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--seconds" && i + 1 < args.size()) {
            const auto n = Core::NumberText::ParseInteger<int>(args[++i]);
            if (!n || *n < 0)
                return NetConnectCommand.PrintUsage();
            // Zero is accepted: the wait loop then normally makes no pass, and only the polls
            // after it run.
            seconds = *n;
        } else if ((args[i] == "--send-reliable" || args[i] == "--size") && i + 1 < args.size()) {
            const bool count = args[i] == "--send-reliable";
            const auto n = Core::NumberText::ParseInteger<int>(args[++i]);
            if (!n || *n < 1)
                return NetConnectCommand.PrintUsage();
            (count ? sendCount : sendSize) = *n;
        } else if (args[i] == "--hello" && i + 1 < args.size()) {
            helloName = args[++i];
        } else if (!target && !args[i].starts_with("--")) {
            target = ParseTarget(args[i]);
            if (!target)
                return NetConnectCommand.PrintUsage();
        } else {
            return NetConnectCommand.PrintUsage();
        }
    }
    // The count and the size of the payloads make sense only together, so giving just one of them
    // is a usage error.
    if (!target || sendCount.has_value() != sendSize.has_value())
        return NetConnectCommand.PrintUsage();

    Net::EventBasedNetListener listener;
    bool wasConnected = false;
    bool over = false;
    bool sendFailed = false;
    int delivered = 0;
    listener.PeerConnectedEvent.push_back([&](const std::shared_ptr<Net::NetPeer>& peer) {
        wasConnected = true;
        fmt::print("connected {}\n", peer->EndPoint().ToString());
        std::fflush(stdout);
        if (helloName) {
            // The game client's greeting with a fresh random identity: a nil one would look like
            // the same player to the server on every run.
            const auto hello = Net::GameClient::Greeting(*helloName, Core::Uuid{Platform::NewRandomUuid()});
            Protocol::NetDataWriter writer;
            Protocol::MessageSerializer::Pack(hello, writer);
            // The greeting uses the same channel and ordered delivery as the payloads below and is
            // sent first, so it also arrives ahead of them.
            peer->Send(writer.Data(), 0, Net::DeliveryMethod::ReliableOrdered);
        }
        if (!sendCount)
            return;
        const std::vector<std::uint8_t> payload(static_cast<std::size_t>(*sendSize), 0x5A);
        try {
            for (int i = 0; i < *sendCount; ++i)
                peer->Send(payload, 0, Net::DeliveryMethod::ReliableOrdered, std::make_shared<int>(i));
        } catch (const Net::TooBigPacketException& e) {
            // The exception is caught here so that it does not travel out through PollEvents. The
            // flag then ends the wait at once, and as fewer payloads than asked were sent, the
            // exit code reports failure.
            std::fprintf(stderr, "kestrelmoor-tool net-connect: %s\n", e.what());
            sendFailed = true;
        }
    });
    listener.MessageDeliveredEvent.push_back([&](const std::shared_ptr<Net::NetPeer>&, const Net::DeliveryTag&) {
        // Prints once, when the last payload is acknowledged. Without --send-reliable the optional
        // is empty, and comparing a number with an empty optional is false, so nothing prints.
        if (++delivered == *sendCount) {
            fmt::print("delivered {}\n", delivered);
            std::fflush(stdout);
        }
    });
    listener.PeerDisconnectedEvent.push_back([&](const std::shared_ptr<Net::NetPeer>&, Net::DisconnectInfo& info) {
        over = true;
        fmt::print("disconnected {}\n", Net::DisconnectReasonName(info.Reason));
        std::fflush(stdout);
    });
    listener.NetworkReceiveEvent.push_back([&](const std::shared_ptr<Net::NetPeer>&, Net::NetPacketReader& reader,
                                               std::uint8_t channel, Net::DeliveryMethod) {
        // Payloads are decoded only in a run that sent a greeting; otherwise just their size is
        // shown. The decoded text goes through Printable because the server chose its contents.
        if (helloName) {
            std::unique_ptr<Protocol::INetMessage> message;
            if (Protocol::MessageSerializer::TryUnpack(reader, message))
                fmt::print("message {}\n", Printable(message->ToString()));
            else
                fmt::print("undecodable payload on channel {}\n", channel);
            std::fflush(stdout);
            return;
        }
        fmt::print("received {} bytes on channel {}\n", reader.AvailableBytes(), channel);
        std::fflush(stdout);
    });

    Net::NetManager manager(listener);
    Net::NetSettings settings;
    settings.SetChannelsCount(ChannelsPerMethod);
    settings.RecycleAfterDelivery = true;
    if (!manager.Start(settings)) {
        std::fprintf(stderr, "kestrelmoor-tool net-connect: the transport could not bind a socket\n");
        return ExitBadInput;
    }
    Protocol::NetDataWriter connectionData;
    connectionData.Put(std::string_view(""));
    manager.Connect(target->Host, target->Port, connectionData);

    // One deadline covers both making the connection and waiting for acknowledgements. The steady
    // clock keeps it unaffected by changes to the system time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // Stays false when nothing was to be sent, so a plain run lasts until the deadline or a
    // disconnect.
    const auto allDelivered = [&] { return sendCount && delivered == *sendCount; };
    while (!over && !sendFailed && !allDelivered() && std::chrono::steady_clock::now() < until) {
        manager.PollEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    // Picks up events that came in during the last sleep, such as an acknowledgement just before
    // the deadline.
    manager.PollEvents();
    if (!over) {
        manager.DisconnectAll();
        // Lets a disconnect event raised by our own closing be printed before the manager stops.
        manager.PollEvents();
    }
    manager.Stop(true);
    // Evaluated after the last polls so that late acknowledgements still count. A disconnect by
    // the server does not by itself fail the run: what matters is that the connection was made and
    // the payloads were delivered.
    const bool sent = !sendCount || allDelivered();
    return wasConnected && sent ? ExitOk : ExitBadInput;
}

} // namespace Kestrelmoor::Tool
