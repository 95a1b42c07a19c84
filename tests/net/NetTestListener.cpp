// A loopback server for end-to-end checks of the transport: it binds 127.0.0.1 on an ephemeral
// port, prints "port=N", accepts the first connect request with connection number 0, sends one
// unreliable payload of 12 bytes, answers a disconnect with its confirmation and exits 0 after it
// (3 when no disconnect came within the tests' hang guard). Reliable packets of channel 0
// (sequences below 64) are acknowledged, so a client sees its reliable payloads delivered.
#include <chrono>
#include <cstdio>
#include <set>
#include <vector>

#include "RawUdpPeer.hpp"
#include "fixtures/HangGuard.hpp"

using namespace Kestrelmoor::Net;

int main()
{
    TestPeer::RawUdpPeer server;
    std::printf("port=%u\n", static_cast<unsigned>(server.Port()));
    std::fflush(stdout);
    const auto until = std::chrono::steady_clock::now() + Kestrelmoor::TestFixtures::HangGuard;
    std::int64_t connectTime = 0;
    bool accepted = false;
    std::set<int> reliable;
    // A reliable datagram, or each reliable entry of a merged one, is acknowledged at once.
    const auto acknowledge = [&](std::span<const std::uint8_t> d) {
        const auto kind = static_cast<PacketProperty>(d[0] & 0x1F);
        if ((kind != PacketProperty::Channeled && kind != PacketProperty::ReliableMerged) || d.size() < 4 ||
            d[3] % 4 == 1)
            return;
        const int seq = Kestrelmoor::Core::LittleEndian::Read<std::uint16_t>(d.data() + 1);
        if (seq >= 64)
            return;
        reliable.insert(seq);
        server.Send(TestPeer::AckBytes(0, 0, d[3], std::vector<int>(reliable.begin(), reliable.end())));
    };
    while (std::chrono::steady_clock::now() < until) {
        const auto d = server.Receive(std::chrono::milliseconds(100));
        if (!d || d->empty())
            continue;
        const auto kind = static_cast<PacketProperty>((*d)[0] & 0x1F);
        if (kind == PacketProperty::Merged) {
            for (std::size_t at = 1; at + 2 <= d->size();) {
                const std::size_t length = Kestrelmoor::Core::LittleEndian::Read<std::uint16_t>(d->data() + at);
                if (length == 0 || at + 2 + length > d->size())
                    break;
                acknowledge(std::span<const std::uint8_t>(d->data() + at + 2, length));
                at += 2 + length;
            }
            continue;
        }
        acknowledge(*d);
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
