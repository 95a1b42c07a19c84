#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/LittleEndian.hpp"
#include "net/PacketProperty.hpp"

namespace Kestrelmoor::Net {

// What the application attached to a reliable payload, handed back when the payload is acknowledged.
using DeliveryTag = std::shared_ptr<void>;

// One datagram in memory. RawData may be longer than Size (pooled buffers keep their length); the
// accessors read and write the header fields in place.
class NetPacket {
public:
    std::vector<std::uint8_t> RawData;
    int Size = 0;
    DeliveryTag Tag;
    // The tags of the payloads packed into a reliable-merged packet, in packing order.
    std::vector<DeliveryTag> MergedTags;

    // A zeroed buffer of `size` bytes.
    explicit NetPacket(int size);
    // A zeroed packet of the kind's header plus `payloadLength` bytes, with the kind set.
    NetPacket(PacketProperty property, int payloadLength);

    PacketProperty Property() const { return static_cast<PacketProperty>(RawData[0] & 0x1F); }
    void SetProperty(PacketProperty property)
    {
        RawData[0] = static_cast<std::uint8_t>((RawData[0] & 0xE0) | static_cast<std::uint8_t>(property));
    }
    std::uint8_t ConnectionNumber() const { return static_cast<std::uint8_t>((RawData[0] & 0x60) >> 5); }
    void SetConnectionNumber(std::uint8_t number)
    {
        RawData[0] = static_cast<std::uint8_t>((RawData[0] & 0x9F) | ((number & 0x03) << 5));
    }
    bool IsFragmented() const { return (RawData[0] & 0x80) != 0; }
    void MarkFragmented() { RawData[0] |= 0x80; }

    std::uint16_t Sequence() const { return ReadU16(1); }
    void SetSequence(std::uint16_t value) { WriteU16(1, value); }
    std::uint8_t ChannelId() const { return RawData[3]; }
    void SetChannelId(std::uint8_t value) { RawData[3] = value; }
    std::uint16_t FragmentId() const { return ReadU16(4); }
    void SetFragmentId(std::uint16_t value) { WriteU16(4, value); }
    std::uint16_t FragmentPart() const { return ReadU16(6); }
    void SetFragmentPart(std::uint16_t value) { WriteU16(6, value); }
    std::uint16_t FragmentsTotal() const { return ReadU16(8); }
    void SetFragmentsTotal(std::uint16_t value) { WriteU16(8, value); }

    int HeaderSize() const { return HeaderSizeOf(Property()); }

    // The check every received datagram passes before anything reads it: a known kind, at least
    // its header, and room for the fragment header when the fragmented bit is set.
    bool Verify() const;

    // The valid bytes (0..Size).
    std::span<const std::uint8_t> Bytes() const { return {RawData.data(), static_cast<std::size_t>(Size)}; }

private:
    std::uint16_t ReadU16(int at) const { return Core::LittleEndian::Read<std::uint16_t>(RawData.data() + at); }
    void WriteU16(int at, std::uint16_t value) { Core::LittleEndian::WriteU16(RawData.data() + at, value); }
};

} // namespace Kestrelmoor::Net
