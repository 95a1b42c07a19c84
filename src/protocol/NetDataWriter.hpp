#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/Errors.hpp"
#include "core/Uuid.hpp"
#include "platform/IPEndPoint.hpp"
#include "protocol/FastBitConverter.hpp"

namespace Kestrelmoor::Protocol {

// The one byte writer of the transport and of every message body: little-endian fixed-width
// values, one-byte booleans, UTF-8 strings with a 16-bit length prefix, 16-bit counted arrays.
// Reused across messages: Reset keeps the buffer, so a steady stream allocates nothing once the
// buffer holds the largest message.
class NetDataWriter {
public:
    static constexpr int DefaultCapacity = 64;
    // A string carries at most this many UTF-8 bytes (its prefix is the byte count + 1).
    static constexpr int MaxStringBytes = 65534;

    explicit NetDataWriter(bool autoResize = true, int initialCapacity = DefaultCapacity);

    // Bytes written so far; the next put starts here.
    int Length() const { return m_position; }
    int Capacity() const { return static_cast<int>(m_data.size()); }
    bool AutoResize() const { return m_autoResize; }
    // The bytes to send: the first Length() bytes of the buffer.
    std::span<const std::uint8_t> Data() const { return {m_data.data(), static_cast<std::size_t>(m_position)}; }

    void Reset() { m_position = 0; }

    void Put(std::uint8_t value) { PutFixed(value); }
    void Put(std::int8_t value) { PutFixed(value); }
    void Put(bool value) { PutFixed(static_cast<std::uint8_t>(value ? 1 : 0)); }
    void Put(std::uint16_t value) { PutFixed(value); }
    void Put(std::int16_t value) { PutFixed(value); }
    void Put(std::uint32_t value) { PutFixed(value); }
    void Put(std::int32_t value) { PutFixed(value); }
    void Put(std::uint64_t value) { PutFixed(value); }
    void Put(std::int64_t value) { PutFixed(value); }
    void Put(float value) { PutFixed(value); }
    void Put(double value) { PutFixed(value); }

    // Raw bytes, no prefix.
    void Put(std::span<const std::uint8_t> bytes);

    // Strictly valid UTF-8 text (an encoding error otherwise). With maxLength > 0 only the first
    // maxLength UTF-16 code units are written (never half a surrogate pair). More than
    // MaxStringBytes bytes is an overflow error; nothing is written then.
    void Put(std::string_view text, int maxLength = 0);
    void Put(const char* text, int maxLength = 0) { Put(std::string_view(text), maxLength); }
    void Put(const std::string& text, int maxLength = 0) { Put(std::string_view(text), maxLength); }

    // 16 bytes: the first 32-bit group and the two 16-bit groups little-endian, then 8 bytes in order.
    void Put(const Core::Uuid& value);

    // 1 for IPv6 or 0 for IPv4, the address in network order, then the port little-endian. An
    // address that does not fit after the flag byte is the argument error "Failed to write IP bytes.".
    void Put(const Platform::IPEndPoint& endPoint);

    // A 16-bit element count, then the elements back to back, little-endian (booleans as 1 or 0).
    // More than 65,535 elements is an argument error.
    template <typename T>
        requires std::is_arithmetic_v<T>
    void PutArray(std::span<const T> values);

    // A 16-bit count, then each string as Put(text, maxLength).
    void PutArray(std::span<const std::string> values, int maxLength);

private:
    template <typename T>
    void PutFixed(T value)
    {
        EnsureFit(sizeof(T));
        FastBitConverter::GetBytes(std::span<std::uint8_t>(m_data), m_position, value);
        m_position += static_cast<int>(sizeof(T));
    }

    // Makes room for n more bytes. A fixed-size writer does not grow; a put that does not fit
    // fails with the index error and leaves the position where it was.
    void EnsureFit(std::int64_t n);
    void EnsureFitOrThrow(std::int64_t n);
    void PutArrayCount(std::size_t count);

    std::vector<std::uint8_t> m_data;
    int m_position = 0;
    bool m_autoResize = true;
};

template <typename T>
    requires std::is_arithmetic_v<T>
void NetDataWriter::PutArray(std::span<const T> values)
{
    PutArrayCount(values.size());
    EnsureFitOrThrow(2 + static_cast<std::int64_t>(values.size() * sizeof(T)));
    Put(static_cast<std::uint16_t>(values.size()));
    for (const T& v : values) {
        if constexpr (std::is_same_v<T, bool>)
            Put(v);
        else
            PutFixed(v);
    }
}

} // namespace Kestrelmoor::Protocol
