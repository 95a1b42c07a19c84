// A loopback server for end-to-end checks of the transport: it binds 127.0.0.1 on an ephemeral
// port, prints "port=N", accepts the first connect request with connection number 0, sends one
// unreliable payload of 12 bytes, answers a disconnect with its confirmation and exits 0 after it
// (3 when no disconnect came within 30 seconds).
#include <chrono>
#include <cstdio>
#include <vector>

#include "RawUdpPeer.hpp"

using namespace Kestrelmoor::Net;

int main()
{
    TestPeer::RawUdpPeer server;
    std::printf("port=%u\n", static_cast<unsigned>(server.Port()));
    std::fflush(stdout);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::int64_t connectTime = 0;
    bool accepted = false;
    while (std::chrono::steady_clock::now() < until) {
        const auto d = server.Receive(std::chrono::milliseconds(100));
        if (!d || d->empty())
            continue;
        const auto kind = static_cast<PacketProperty>((*d)[0] & 0x1F);
        if (kind == PacketProperty::ConnectRequest && d->size() >= 18) {
            connectTime = TestPeer::RequestConnectTime(*d);
            server.Send(TestPeer::ConnectAcceptBytes(connectTime, 0, 1));
            if (!accepted)
                server.Send(TestPeer::UnreliableBytes(0, std::vector<std::uint8_t>(12, 0x5A)));
            accepted = true;
            std::printf("accepted\n");
            std::fflush(stdout);
        } else if (kind == PacketProperty::Disconnect && accepted && d->size() >= 9 &&
                   static_cast<std::int64_t>(Kestrelmoor::Core::LittleEndian::ReadU64(d->data() + 1)) == connectTime) {
            const std::uint8_t ok = static_cast<std::uint8_t>(PacketProperty::ShutdownOk);
            server.Send({&ok, 1});
            std::printf("disconnect size=%zu\n", d->size());
            return 0;
        }
    }
    return 3;
}
