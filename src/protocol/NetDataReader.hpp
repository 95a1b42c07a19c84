#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "core/LittleEndian.hpp"
#include "core/Uuid.hpp"
#include "platform/IPEndPoint.hpp"

namespace Kestrelmoor::Protocol {

// A cursor over bytes it neither owns nor copies (for a received datagram, the packet buffer
// itself). Every get checks the bytes available first and never reads past the data size; short
// data raises the invalid-operation error of ThrowNotEnoughData and leaves the position at the
// start of the missing value.
class NetDataReader {
public:
    NetDataReader() = default;
    explicit NetDataReader(std::span<const std::uint8_t> data) { SetSource(data); }

    // Reads all of data from its start.
    void SetSource(std::span<const std::uint8_t> data);
    // Reads buffer[position, dataSize).
    void SetSource(std::span<const std::uint8_t> buffer, int position, int dataSize);
    void Clear();

    const std::uint8_t* RawData() const { return m_data.data(); }
    int Position() const { return m_position; }
    // Index one past the last readable byte.
    int DataSize() const { return m_dataSize; }
    int AvailableBytes() const { return m_dataSize - m_position; }
    bool EndOfData() const { return m_position == m_dataSize; }
    // The unread bytes, without moving the position.
    std::span<const std::uint8_t> RemainingBytes() const
    {
        return m_data.subspan(static_cast<std::size_t>(m_position), static_cast<std::size_t>(AvailableBytes()));
    }

    std::uint8_t GetByte() { return GetFixed<std::uint8_t>(); }
    std::int8_t GetSByte() { return GetFixed<std::int8_t>(); }
    // True only for the byte 1; 0 and 2..255 read as false.
    bool GetBool() { return GetByte() == 1; }
    std::int16_t GetShort() { return GetFixed<std::int16_t>(); }
    std::uint16_t GetUShort() { return GetFixed<std::uint16_t>(); }
    std::int32_t GetInt() { return GetFixed<std::int32_t>(); }
    std::uint32_t GetUInt() { return GetFixed<std::uint32_t>(); }
    std::int64_t GetLong() { return GetFixed<std::int64_t>(); }
    std::uint64_t GetULong() { return GetFixed<std::uint64_t>(); }
    float GetFloat() { return GetFixed<float>(); }
    double GetDouble() { return GetFixed<double>(); }

    // Fills destination with the next destination.size() bytes.
    void GetBytes(std::span<std::uint8_t> destination);

    // A length-prefixed UTF-8 string; malformed UTF-8 is an invalid-data error. With
    // maxLength > 0 a string of more UTF-16 code units is skipped and read as empty.
    std::string GetString() { return GetString(0); }
    std::string GetString(int maxLength);
    std::vector<std::string> GetStringArray(int maxLength = 0);

    Core::Uuid GetGuid();
    Platform::IPEndPoint GetIPEndPoint();

    // A 16-bit count, then that many little-endian elements (for bool, any non-zero byte is true).
    template <typename T>
        requires std::is_arithmetic_v<T> std::vector<T> GetUnmanagedArray();

    // "Not enough data to read <count> byte(s). Position=<position>, DataSize=<data size>".
    [[noreturn]] void ThrowNotEnoughData(std::int64_t count) const;

private:
    void Need(std::int64_t count) const
    {
        if (static_cast<std::int64_t>(AvailableBytes()) < count)
            ThrowNotEnoughData(count);
    }

    template <typename T>
    T GetFixed()
    {
        Need(sizeof(T));
        const T value = Core::LittleEndian::Read<T>(m_data.data() + m_position);
        m_position += static_cast<int>(sizeof(T));
        return value;
    }

    std::span<const std::uint8_t> m_data;
    int m_position = 0;
    int m_dataSize = 0;
};

template <typename T>
    requires std::is_arithmetic_v<T> std::vector<T> NetDataReader::GetUnmanagedArray()
    {
        const std::uint16_t count = GetUShort();
        const auto bytes = static_cast<std::int64_t>(count) * static_cast<std::int64_t>(sizeof(T));
        Need(bytes);
        std::vector<T> values;
        values.reserve(count);
        for (std::uint16_t i = 0; i < count; ++i) {
            if constexpr (std::is_same_v<T, bool>)
                values.push_back(GetByte() != 0);
            else
                values.push_back(GetFixed<T>());
        }
        return values;
    }

} // namespace Kestrelmoor::Protocol
