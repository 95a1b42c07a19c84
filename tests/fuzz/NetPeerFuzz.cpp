// libFuzzer target: arbitrary datagrams from the server of a connected peer, through the real
// receive thread and dispatch on loopback. The transport must never crash, read out of bounds or
// stop handling the datagrams that follow; after each input a marker payload must still arrive
// (unless the input legitimately ended the connection, which the harness then re-opens).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "PeerFuzzHarness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Kestrelmoor::Net::TestPeer::PeerFuzzHarness harness;
    if (size == 0 || size > 1432)
        return 0; // an empty datagram is no datagram; larger ones do not fit the receive buffer
    const std::vector<std::vector<std::uint8_t>> datagrams{std::vector<std::uint8_t>(data, data + size)};
    harness.Feed(datagrams);
    return 0;
}
