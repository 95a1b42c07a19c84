/*
 * Implements the reader's source setup and its variable-length and composite gets. SetSource
 * establishes 0 <= position <= data size <= buffer size, and the later gets rely on it. Each get
 * checks the bytes left through Need before it touches the buffer, then advances the position. The
 * reader only views the buffer, so the buffer must outlive its use.
 */
#include "protocol/NetDataReader.hpp"

#include <cstring>

#include <fmt/format.h>

#include "core/Errors.hpp"
#include "core/Utf16.hpp"

namespace Kestrelmoor::Protocol {

void NetDataReader::SetSource(std::span<const std::uint8_t> data)
{
    SetSource(data, 0, static_cast<int>(data.size()));
}

void NetDataReader::SetSource(std::span<const std::uint8_t> buffer, int position, int dataSize)
{
    // Positions and sizes are kept as int, so a larger buffer could not be indexed.
    if (buffer.size() > static_cast<std::size_t>(INT32_MAX))
        throw Core::ArgumentOutOfRangeError("Buffer is larger than a reader can address.", "buffer");
    if (dataSize < 0 || static_cast<std::size_t>(dataSize) > buffer.size())
        throw Core::ArgumentOutOfRangeError(
            fmt::format("Data size {} outside the buffer of {} bytes.", dataSize, buffer.size()), "dataSize");
    // A position equal to dataSize is allowed and gives a reader that is already at its end. The
    // members are assigned only after all checks, so a refused call keeps the previous source.
    if (position < 0 || position > dataSize)
        throw Core::ArgumentOutOfRangeError(fmt::format("Position {} outside 0..{}.", position, dataSize), "position");
    m_data = buffer;
    m_position = position;
    m_dataSize = dataSize;
}

void NetDataReader::Clear()
{
    m_data = {};
    m_position = 0;
    m_dataSize = 0;
}

void NetDataReader::ThrowNotEnoughData(std::int64_t count) const
{
    throw Core::InvalidOperationError(
        fmt::format("Not enough data to read {} byte(s). Position={}, DataSize={}", count, m_position, m_dataSize));
}

void NetDataReader::GetBytes(std::span<std::uint8_t> destination)
{
    Need(static_cast<std::int64_t>(destination.size()));
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!destination.empty())
        std::memcpy(destination.data(), m_data.data() + m_position, destination.size());
    m_position += static_cast<int>(destination.size());
}

std::string NetDataReader::GetString(int maxLength)
{
    const std::uint16_t prefix = GetUShort();
    if (prefix == 0)
        return {};
    // The prefix is the byte count + 1, so "abc" arrives as 4 and leaves n = 3.
    const int n = prefix - 1;
    Need(n);
    const std::string_view bytes(reinterpret_cast<const char*>(m_data.data() + m_position),
                                 static_cast<std::size_t>(n));
    const std::optional<std::size_t> units = Core::StrictUtf16Length(bytes);
    if (!units)
        throw Core::InvalidDataError("Unable to translate bytes to text: malformed UTF-8.");
    m_position += n;
    // The position has already moved past the text, so a string that is too long reads as empty
    // and the next get still starts at the right byte.
    if (maxLength > 0 && *units > static_cast<std::size_t>(maxLength))
        return {};
    return std::string(bytes);
}

std::vector<std::string> NetDataReader::GetStringArray(int maxLength)
{
    const std::uint16_t count = GetUShort();
    // Each string takes at least its two-byte prefix, so a count of 300 needs 600 more bytes.
    // Checking this first keeps a false count from reserving memory.
    Need(2 * static_cast<std::int64_t>(count));
    std::vector<std::string> values;
    values.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i)
        values.push_back(GetString(maxLength));
    return values;
}

Core::Uuid NetDataReader::GetGuid()
{
    std::uint8_t w[16];
    GetBytes(w);
    Core::Uuid value;
    // Reverses the first four bytes and swaps the next two pairs, undoing the order that the
    // writer's Put for a Uuid produces.
    value.Bytes = {w[3], w[2], w[1],  w[0],  w[5],  w[4],  w[7],  w[6],
                   w[8], w[9], w[10], w[11], w[12], w[13], w[14], w[15]};
    return value;
}

Platform::IPEndPoint NetDataReader::GetIPEndPoint()
{
    Platform::IPEndPoint endPoint;
    // Any non-zero byte selects IPv6. The flag is set before AddressLength is called, as the
    // address size depends on the family.
    endPoint.IsIPv6 = GetByte() != 0;
    GetBytes(std::span<std::uint8_t>(endPoint.Address.data(), endPoint.AddressLength()));
    endPoint.Port = GetUShort();
    return endPoint;
}

} // namespace Kestrelmoor::Protocol
