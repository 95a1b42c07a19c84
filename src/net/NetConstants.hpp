#pragma once

#include <array>
#include <cstdint>

// Fixed numbers of the transport's wire format.
namespace Kestrelmoor::Net::NetConstants {

constexpr std::int32_t ProtocolId = 13; // carried in every connect request
constexpr int MaxPacketSize = 1432;     // largest datagram; receive buffer size
constexpr int MaxSequence = 32768;      // channel sequence space 0..32767
constexpr int HalfMaxSequence = MaxSequence / 2;
constexpr int DefaultWindowSize = 64;         // reliable window
constexpr int FragmentHeaderSize = 6;         // group id, part, total after the channeled header
constexpr int FragmentedHeaderTotalSize = 10; // payload offset of a fragment
constexpr int MaxConnectionNumber = 4;
constexpr std::array<int, 6> PossibleMtu{1024, 1164, 1392, 1404, 1424, 1432};
constexpr int InitialMtu = PossibleMtu[0];

// Distance from b to a in the 15-bit sequence space: positive when a is newer. The remainder takes
// the sign of the dividend (C++ %), as the other side computes it.
constexpr int RelativeSequenceNumber(int a, int b)
{
    return ((a - b + MaxSequence + HalfMaxSequence) % MaxSequence) - HalfMaxSequence;
}

} // namespace Kestrelmoor::Net::NetConstants
