// Connects to a game server's transport, prints every transport event as it is polled and closes
// the connection after a while. Exit 0 when the connection was made, 1 when it was not.
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "ToolCommand.hpp"
#include "core/NumberText.hpp"
#include "net/NetManager.hpp"
#include "net/NetPeer.hpp"
#include "protocol/NetDataWriter.hpp"

namespace Kestrelmoor::Tool {

namespace {

constexpr std::string_view Usage = "net-connect HOST[:PORT] [--seconds N]";
constexpr std::uint16_t DefaultPort = 8777;
constexpr int ChannelsPerMethod = 33;

struct Target {
    std::string Host;
    std::uint16_t Port = DefaultPort;
};

// "host", "host:port", "[v6]:port", or a bare IPv6 literal (more than one colon).
std::optional<Target> ParseTarget(std::string_view text)
{
    Target t;
    std::string_view portText;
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
        t.Host = std::string(text.substr(0, colon));
        portText = text.substr(colon + 1);
    } else {
        t.Host = std::string(text);
    }
    if (t.Host.empty())
        return std::nullopt;
    if (!portText.empty() || text.ends_with(':')) {
        const auto port = Core::NumberText::ParseInteger<std::uint16_t>(portText);
        if (!port || *port == 0)
            return std::nullopt;
        t.Port = *port;
    }
    return t;
}

} // namespace

int RunNetConnect(std::span<const std::string> args)
{
    std::optional<Target> target;
    int seconds = 10;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--seconds" && i + 1 < args.size()) {
            const auto n = Core::NumberText::ParseInteger<int>(args[++i]);
            if (!n || *n < 0)
                return PrintUsage(Usage);
            seconds = *n;
        } else if (!target && !args[i].starts_with("--")) {
            target = ParseTarget(args[i]);
            if (!target)
                return PrintUsage(Usage);
        } else {
            return PrintUsage(Usage);
        }
    }
    if (!target)
        return PrintUsage(Usage);

    Net::EventBasedNetListener listener;
    bool wasConnected = false;
    bool over = false;
    listener.PeerConnectedEvent.push_back([&](const std::shared_ptr<Net::NetPeer>& peer) {
        wasConnected = true;
        fmt::print("connected {}\n", peer->EndPoint().ToString());
        std::fflush(stdout);
    });
    listener.PeerDisconnectedEvent.push_back([&](const std::shared_ptr<Net::NetPeer>&, Net::DisconnectInfo& info) {
        over = true;
        fmt::print("disconnected {}\n", Net::DisconnectReasonName(info.Reason));
        std::fflush(stdout);
    });
    listener.NetworkReceiveEvent.push_back(
        [](const std::shared_ptr<Net::NetPeer>&, Net::NetPacketReader& reader, std::uint8_t channel, Net::DeliveryMethod) {
            fmt::print("received {} bytes on channel {}\n", reader.AvailableBytes(), channel);
            std::fflush(stdout);
        });

    Net::NetManager manager(listener);
    manager.SetChannelsCount(ChannelsPerMethod);
    manager.RecycleAfterDelivery = true;
    if (!manager.Start()) {
        std::fprintf(stderr, "kestrelmoor-tool net-connect: the transport could not bind a socket\n");
        return ExitBadInput;
    }
    Protocol::NetDataWriter connectionData;
    connectionData.Put(std::string_view(""));
    manager.Connect(target->Host, target->Port, connectionData);

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!over && std::chrono::steady_clock::now() < until) {
        manager.PollEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    manager.PollEvents();
    if (!over) {
        manager.DisconnectAll();
        manager.PollEvents();
    }
    manager.Stop(true);
    return wasConnected ? ExitOk : ExitBadInput;
}

} // namespace Kestrelmoor::Tool
