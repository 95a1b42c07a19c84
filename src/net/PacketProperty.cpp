/*
 * Maps a packet kind to its header size and its name through two constant tables indexed by the
 * enum's value. Each lookup checks the index against its own table, so a value outside the enum
 * gets a fallback and never reads past the end.
 */
#include "net/PacketProperty.hpp"

#include <array>

namespace Kestrelmoor::Net {

namespace {

// Covers the kinds 0..18. A kind added after them gets size 1 until both 19s here are raised and,
// if its header is longer, a line is added below.
constexpr std::array<int, 19> HeaderSizes = [] {
    std::array<int, 19> sizes{};
    // Has to come before the single assignments, which replace the default for kinds whose header
    // is longer than one byte.
    sizes.fill(1);
    sizes[static_cast<int>(PacketProperty::Channeled)] = 4;
    sizes[static_cast<int>(PacketProperty::ReliableMerged)] = 4;
    sizes[static_cast<int>(PacketProperty::Ack)] = 4;
    sizes[static_cast<int>(PacketProperty::Ping)] = 3;
    sizes[static_cast<int>(PacketProperty::Pong)] = 11;
    sizes[static_cast<int>(PacketProperty::ConnectRequest)] = 18;
    sizes[static_cast<int>(PacketProperty::ConnectAccept)] = 15;
    sizes[static_cast<int>(PacketProperty::Disconnect)] = 9;
    return sizes;
}();

// A name's position is its kind's value, so the order must follow the enum. There are 32 entries
// because five bits hold 0..31.
constexpr std::array<std::string_view, 32> Names{"Unreliable",
                                                 "Channeled",
                                                 "ReliableMerged",
                                                 "Ack",
                                                 "Ping",
                                                 "Pong",
                                                 "ConnectRequest",
                                                 "ConnectAccept",
                                                 "Disconnect",
                                                 "UnconnectedMessage",
                                                 "MtuCheck",
                                                 "MtuOk",
                                                 "Broadcast",
                                                 "Merged",
                                                 "ShutdownOk",
                                                 "PeerNotFound",
                                                 "InvalidProtocol",
                                                 "NatMessage",
                                                 "Empty",
                                                 "19",
                                                 "20",
                                                 "21",
                                                 "22",
                                                 "23",
                                                 "24",
                                                 "25",
                                                 "26",
                                                 "27",
                                                 "28",
                                                 "29",
                                                 "30",
                                                 "31"};

} // namespace

int HeaderSizeOf(PacketProperty property)
{
    // The underlying type is unsigned, so the upper bound is the only check needed: 18 reads the
    // table, 19 gives 1.
    const auto i = static_cast<std::size_t>(property);
    return i < HeaderSizes.size() ? HeaderSizes[i] : 1;
}

std::string_view PacketPropertyName(PacketProperty property)
{
    const auto i = static_cast<std::size_t>(property);
    // A five-bit value finds an entry here; "?" is left for values of 32 and up.
    return i < Names.size() ? Names[i] : std::string_view("?");
}

} // namespace Kestrelmoor::Net
