/*
 * Implements the growth of the byte writer and its puts for raw bytes, text, identifiers,
 * endpoints and string arrays. The size of m_data is the capacity and m_position the length
 * written, so bytes past the position are spare. Puts first make room, then copy, then advance the
 * position. A growing writer enlarges the buffer in EnsureFit, while a fixed one keeps its size
 * and fails when a value does not fit.
 */
#include "protocol/NetDataWriter.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>

#include "core/Utf16.hpp"

namespace Kestrelmoor::Protocol {

namespace {
constexpr std::int64_t MaxBufferSize = std::numeric_limits<std::int32_t>::max();
}

NetDataWriter::NetDataWriter(bool autoResize, int initialCapacity) : m_autoResize(autoResize)
{
    if (initialCapacity < 0)
        throw Core::ArgumentOutOfRangeError("Capacity must not be negative.", "initialCapacity");
    m_data.resize(static_cast<std::size_t>(initialCapacity));
}

void NetDataWriter::EnsureFit(std::int64_t n)
{
    // A fixed writer returns without any check here, so callers that copy bytes themselves need
    // EnsureFitOrThrow.
    if (!m_autoResize)
        return;
    // Added in 64 bits, because the sum can exceed what an int holds.
    const std::int64_t needed = static_cast<std::int64_t>(m_position) + n;
    if (needed > MaxBufferSize)
        throw Core::InvalidOperationError(
            fmt::format("Writer cannot hold {} bytes (at most {}).", needed, MaxBufferSize));
    const auto length = static_cast<std::int64_t>(m_data.size());
    // At least doubles the buffer, so many small puts cause few reallocations. With 64 bytes,
    // needing 70 gives 128 and needing 260 gives 260; the limit caps the doubling.
    if (length < needed)
        m_data.resize(static_cast<std::size_t>(std::min(std::max(needed, 2 * length), MaxBufferSize)));
}

void NetDataWriter::EnsureFitOrThrow(std::int64_t n)
{
    EnsureFit(n);
    if (static_cast<std::int64_t>(m_position) + n > static_cast<std::int64_t>(m_data.size()))
        FastBitConverter::ThrowIndexOutOfRangeException();
}

void NetDataWriter::Put(std::span<const std::uint8_t> bytes)
{
    EnsureFitOrThrow(static_cast<std::int64_t>(bytes.size()));
    if (!bytes.empty())
        std::memcpy(m_data.data() + m_position, bytes.data(), bytes.size());
    m_position += static_cast<int>(bytes.size());
}

void NetDataWriter::Put(std::string_view text, int maxLength)
{
    const bool hasText = !text.empty();
    std::size_t units = 0;
    if (hasText) {
        // Only the code units that are written are encoded, so only they must be valid text.
        if (maxLength > 0)
            text = text.substr(0, Core::Utf8PrefixOfUtf16Units(text, static_cast<std::size_t>(maxLength)));
        // Runs after the cut to maxLength and also yields the code unit count used for the
        // reservation below.
        const std::optional<std::size_t> strictUnits = Core::StrictUtf16Length(text);
        if (!strictUnits)
            throw Core::ArgumentError("Unable to translate invalid text to UTF-8.", "text");
        units = *strictUnits;
    }
    // The size is known before anything is reserved, so an oversized string allocates nothing.
    if (text.size() > static_cast<std::size_t>(MaxStringBytes))
        throw std::overflow_error(
            fmt::format("String of {} UTF-8 bytes exceeds {} bytes.", text.size(), MaxStringBytes));
    const auto bytes = static_cast<int>(text.size());
    // A growing writer reserves the worst-case UTF-8 size of the code units once (three bytes a
    // unit, one unit spare), so it grows by the text's length, not by its encoded size.
    if (hasText)
        EnsureFit(2 + (static_cast<std::int64_t>(units) + 1) * 3);
    // Prefix and text are checked together, so a fixed writer without room for both throws before
    // the prefix is written.
    EnsureFitOrThrow(2 + static_cast<std::int64_t>(bytes));
    // Zero stands for empty text, otherwise the byte count + 1: "abc" writes 4. The longest text,
    // 65534 bytes, gives 65535, the most the prefix can hold.
    Put(static_cast<std::uint16_t>(bytes == 0 ? 0 : bytes + 1));
    if (bytes > 0)
        std::memcpy(m_data.data() + m_position, text.data(), text.size());
    m_position += bytes;
}

void NetDataWriter::Put(const Core::Uuid& value)
{
    const auto& b = value.Bytes;
    // Bytes starting 00 11 22 33 go out as 33 22 11 00, the next two pairs are swapped and the
    // last eight keep their order. NetDataReader::GetGuid reverses this, so both must change
    // together.
    const std::uint8_t wire[16] = {b[3], b[2], b[1],  b[0],  b[5],  b[4],  b[7],  b[6],
                                   b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]};
    Put(std::span<const std::uint8_t>(wire));
}

void NetDataWriter::Put(const Platform::IPEndPoint& endPoint)
{
    const std::size_t addressLength = endPoint.AddressLength();
    Put(static_cast<std::uint8_t>(endPoint.IsIPv6 ? 1 : 0));
    EnsureFit(static_cast<std::int64_t>(addressLength));
    // Tested here so that a fixed writer reports the argument error; the Put below would raise the
    // index error instead.
    if (static_cast<std::size_t>(m_position) + addressLength > m_data.size())
        throw Core::ArgumentError("Failed to write IP bytes.");
    Put(std::span<const std::uint8_t>(endPoint.Address.data(), addressLength));
    Put(endPoint.Port);
}

void NetDataWriter::PutArrayCount(std::size_t count)
{
    // A count that does not fit its 16 bits would silently cut the array short.
    if (count > std::numeric_limits<std::uint16_t>::max())
        throw Core::ArgumentOutOfRangeError(
            fmt::format("Array of {} elements exceeds the 65535 a 16-bit count can carry.", count), "values");
}

void NetDataWriter::PutArray(std::span<const std::string> values, int maxLength)
{
    // Must come before the cast, which would turn 65536 elements into a count of 0.
    PutArrayCount(values.size());
    Put(static_cast<std::uint16_t>(values.size()));
    for (const std::string& s : values)
        Put(std::string_view(s), maxLength);
}

} // namespace Kestrelmoor::Protocol
