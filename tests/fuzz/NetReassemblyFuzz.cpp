// libFuzzer target: sequences of channel datagrams (fragments, acknowledgements, reliable-merged
// and sequenced packets) from the server into one long-lived connected peer, so reliable windows,
// fragment groups and acknowledgement processing carry their state from input to input. Besides
// never crashing, the peer must keep its reassembly buffers within their cap.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "PeerFuzzHarness.hpp"
#include "core/LittleEndian.hpp"

using namespace Kestrelmoor;
using namespace Kestrelmoor::Net;

namespace {

constexpr std::size_t MaxDatagramsPerInput = 64; // stays well inside the socket's receive buffer

// Reads the input as records; each builds one datagram. Sequence numbers and group ids are kept
// small and near each other, so most datagrams land inside the windows and groups really fill.
class Records {
public:
    Records(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool More() const { return m_at < m_size; }
    std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    std::vector<std::uint8_t> Take(std::size_t n)
    {
        n = std::min(n, m_size - m_at);
        std::vector<std::uint8_t> out(m_data + m_at, m_data + m_at + n);
        m_at += n;
        return out;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

std::vector<std::uint8_t> Header(PacketProperty kind, int sequence, std::uint8_t channel, std::size_t size)
{
    std::vector<std::uint8_t> d(std::max<std::size_t>(size, 4), 0);
    d[0] = static_cast<std::uint8_t>(kind);
    Core::LittleEndian::WriteU16(d.data() + 1, static_cast<std::uint16_t>(sequence));
    d[3] = channel;
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TestPeer::PeerFuzzHarness harness;
    static int sequenceBase = 0; // the server's idea of where its sequences are, across inputs
    Records in(data, size);
    std::vector<std::vector<std::uint8_t>> datagrams;
    while (in.More() && datagrams.size() < MaxDatagramsPerInput) {
        const std::uint8_t op = in.Byte();
        const std::uint8_t channel = in.Byte() % 8; // channel numbers 0 and 1, every method
        const int sequence = (sequenceBase + in.Byte() % 80) % 32768;
        switch (op % 5) {
        case 0: { // a fragment
            const std::uint8_t groupByte = in.Byte();
            const std::uint16_t total = static_cast<std::uint16_t>(in.Byte() % 9);
            const std::uint16_t part = static_cast<std::uint16_t>(in.Byte() % 10);
            auto share = in.Take(in.Byte() % 48);
            auto d = Header(PacketProperty::Channeled, sequence, channel, 10 + share.size());
            d[0] |= 0x80;
            Core::LittleEndian::WriteU16(d.data() + 4, static_cast<std::uint16_t>(groupByte % 16));
            Core::LittleEndian::WriteU16(d.data() + 6, part);
            Core::LittleEndian::WriteU16(d.data() + 8, total);
            std::copy(share.begin(), share.end(), d.begin() + 10);
            datagrams.push_back(std::move(d));
            sequenceBase = (sequenceBase + 1) % 32768;
            break;
        }
        case 1: { // an acknowledgement, usually of the right size
            const bool exact = in.Byte() % 8 != 0;
            auto bits = in.Take(9);
            auto d = Header(PacketProperty::Ack, sequence % 128, channel, exact ? 13 : 4 + bits.size());
            std::copy(bits.begin(), bits.begin() + static_cast<std::ptrdiff_t>(std::min(bits.size(), d.size() - 4)),
                      d.begin() + 4);
            datagrams.push_back(std::move(d));
            break;
        }
        case 2: { // reliable-merged entries, lengths as the input gives them
            auto body = in.Take(in.Byte() % 64);
            auto d = Header(PacketProperty::ReliableMerged, sequence, channel, 4 + body.size());
            std::copy(body.begin(), body.end(), d.begin() + 4);
            datagrams.push_back(std::move(d));
            break;
        }
        case 3: { // a whole channeled payload
            auto body = in.Take(in.Byte() % 32);
            auto d = Header(PacketProperty::Channeled, sequence, channel, 4 + body.size());
            std::copy(body.begin(), body.end(), d.begin() + 4);
            datagrams.push_back(std::move(d));
            sequenceBase = (sequenceBase + 1) % 32768;
            break;
        }
        default: { // a raw datagram
            auto body = in.Take(1 + in.Byte() % 40);
            if (!body.empty())
                datagrams.push_back(std::move(body));
            break;
        }
        }
    }
    if (datagrams.empty())
        return 0;
    harness.Feed(datagrams);
    if (harness.Peer() && harness.Peer()->BufferedFragmentBytes() > NetPeer::MaxBufferedFragmentBytes)
        std::abort(); // reassembly outgrew its cap
    return 0;
}
