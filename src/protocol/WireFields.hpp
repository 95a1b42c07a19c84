#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "core/RecordText.hpp"
#include "core/Uuid.hpp"
#include "core/Worlds/ChunkCoord.hpp"
#include "protocol/NetDataExtensions.hpp"
#include "protocol/NetDataReader.hpp"
#include "protocol/NetDataWriter.hpp"
#include "protocol/WireGuard.hpp"

// Messages and their records list their fields once, in wire order, through a static
//     template <typename Self, typename V> static void Fields(Self& self, V& visit)
// that calls visit(name, field) or visit(name, list, limit). The visitors below write, read,
// print and hash from that one list, so the wire order and the text form cannot drift apart.
namespace Kestrelmoor::Protocol {

enum class CountWidth : std::uint8_t { U8, U16 };

// A list whose count over the cap the writer refuses and the reader rejects.
struct GuardedList {
    CountWidth Width;
    std::int32_t Cap;
    std::int32_t BytesPerItem; // the smallest wire size of one element
    std::string_view Label;
};

// A list that both sides cut to the cap. The reader still reads and discards the surplus
// elements, so the fields after the list are taken from where they really are.
struct ClampedList {
    CountWidth Width;
    std::int32_t Cap;
};

namespace Wire {

template <typename T>
concept Record = requires
{
    T::TypeName;
};

// Enumerations print by name where they define EnumName (empty for an unknown value).
template <typename E>
concept NamedEnum = std::is_enum_v<E> && requires(E e)
{
    {
        EnumName(e)
        } -> std::convertible_to<std::string_view>;
};

inline void WriteCount(NetDataWriter& w, CountWidth width, std::size_t count)
{
    if (width == CountWidth::U8)
        w.Put(static_cast<std::uint8_t>(count));
    else
        w.Put(static_cast<std::uint16_t>(count));
}

inline std::int32_t ReadCount(NetDataReader& r, CountWidth width)
{
    return width == CountWidth::U8 ? r.GetByte() : r.GetUShort();
}

template <typename T>
void WriteValue(NetDataWriter& w, const T& v);
template <typename T>
void ReadValue(NetDataReader& r, T& v);
template <typename T>
std::string ValueText(const T& v);

struct FieldWriter {
    NetDataWriter& W;

    template <typename T>
    void operator()(std::string_view, const T& v)
    {
        WriteValue(W, v);
    }
    template <typename T>
    void operator()(std::string_view, const std::vector<T>& list, const GuardedList& limit)
    {
        WireGuard::CheckWriteCount(list.size(), limit.Cap, limit.Label);
        WriteCount(W, limit.Width, list.size());
        for (const T& e : list)
            WriteValue(W, e);
    }
    template <typename T>
    void operator()(std::string_view, const std::vector<T>& list, const ClampedList& limit)
    {
        const std::size_t n = std::min(list.size(), static_cast<std::size_t>(limit.Cap));
        WriteCount(W, limit.Width, n);
        for (std::size_t i = 0; i < n; ++i)
            WriteValue(W, list[i]);
    }
};

// Runs every guard of a body before its first byte is written.
struct FieldWriteGuard {
    template <typename T>
    void operator()(std::string_view, const T&)
    {}
    template <typename T>
    void operator()(std::string_view, const std::vector<T>& list, const GuardedList& limit)
    {
        WireGuard::CheckWriteCount(list.size(), limit.Cap, limit.Label);
    }
    template <typename T>
    void operator()(std::string_view, const std::vector<T>&, const ClampedList&)
    {}
};

struct FieldReader {
    NetDataReader& R;

    template <typename T>
    void operator()(std::string_view, T& v)
    {
        ReadValue(R, v);
    }
    template <typename T>
    void operator()(std::string_view, std::vector<T>& list, const GuardedList& limit)
    {
        const std::int32_t count = ReadCount(R, limit.Width);
        WireGuard::CheckReadCount(count, limit.Cap, limit.BytesPerItem, R);
        list.clear();
        list.reserve(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i)
            ReadValue(R, list.emplace_back());
    }
    template <typename T>
    void operator()(std::string_view, std::vector<T>& list, const ClampedList& limit)
    {
        const std::int32_t count = ReadCount(R, limit.Width);
        list.clear();
        for (std::int32_t i = 0; i < count; ++i) {
            T element{};
            ReadValue(R, element);
            if (i < limit.Cap)
                list.push_back(std::move(element));
        }
    }
};

struct FieldText {
    Core::RecordText& Text;

    template <typename T>
    void operator()(std::string_view name, const T& v)
    {
        Text.Field(name, ValueText(v));
    }
    template <typename T, typename Limit>
    void operator()(std::string_view name, const std::vector<T>& list, const Limit&)
    {
        Text.Field(name, ValueText(list));
    }
};

struct FieldHash {
    std::size_t Hash = 0;

    template <typename T>
    void operator()(std::string_view, const T& v)
    {
        Hash ^= std::hash<T>{}(v) + 0x9E3779B97F4A7C15ull + (Hash << 6) + (Hash >> 2);
    }
};

template <typename T>
void WriteValue(NetDataWriter& w, const T& v)
{
    if constexpr (std::is_enum_v<T>)
        w.Put(static_cast<std::underlying_type_t<T>>(v));
    else if constexpr (std::is_arithmetic_v<T>)
        w.Put(v);
    else if constexpr (std::is_same_v<T, std::string>)
        w.Put(std::string_view(v));
    else if constexpr (std::is_same_v<T, Core::Uuid>)
        w.Put(std::string_view(v.ToString()));
    else if constexpr (std::is_same_v<T, Core::Worlds::ChunkCoord>)
        PutChunkCoord(w, v);
    else if constexpr (requires { v.Write(w); })
        v.Write(w); // a record whose layout depends on its own fields
    else {
        FieldWriter visit{w};
        T::Fields(v, visit);
    }
}

template <typename T>
T GetArithmetic(NetDataReader& r)
{
    if constexpr (std::is_same_v<T, bool>)
        return r.GetBool();
    else if constexpr (std::is_same_v<T, std::uint8_t>)
        return r.GetByte();
    else if constexpr (std::is_same_v<T, std::int8_t>)
        return r.GetSByte();
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        return r.GetUShort();
    else if constexpr (std::is_same_v<T, std::int16_t>)
        return r.GetShort();
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return r.GetUInt();
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return r.GetInt();
    else if constexpr (std::is_same_v<T, std::uint64_t>)
        return r.GetULong();
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return r.GetLong();
    else if constexpr (std::is_same_v<T, float>)
        return r.GetFloat();
    else
        return r.GetDouble();
}

template <typename T>
void ReadValue(NetDataReader& r, T& v)
{
    if constexpr (std::is_enum_v<T>)
        v = static_cast<T>(GetArithmetic<std::underlying_type_t<T>>(r));
    else if constexpr (std::is_arithmetic_v<T>)
        v = GetArithmetic<T>(r);
    else if constexpr (std::is_same_v<T, std::string>)
        v = r.GetString();
    else if constexpr (std::is_same_v<T, Core::Uuid>)
        v = Core::Uuid::TryParse(r.GetString()).value_or(Core::Uuid{}); // text that is no UUID reads as nil
    else if constexpr (std::is_same_v<T, Core::Worlds::ChunkCoord>)
        v = GetChunkCoord(r);
    else if constexpr (requires { v.Read(r); })
        v.Read(r);
    else {
        FieldReader visit{r};
        T::Fields(v, visit);
        if constexpr (requires { v.Validate(); })
            v.Validate();
    }
}

template <typename T>
std::string ValueText(const T& v)
{
    if constexpr (std::is_same_v<T, bool>)
        return v ? "True" : "False";
    else if constexpr (NamedEnum<T>) {
        const std::string_view name = EnumName(v);
        return name.empty() ? fmt::format("{}", static_cast<std::underlying_type_t<T>>(v)) : std::string(name);
    } else if constexpr (std::is_enum_v<T>)
        return fmt::format("{}", static_cast<std::underlying_type_t<T>>(v));
    else if constexpr (std::is_arithmetic_v<T>)
        return fmt::format("{}", v);
    else if constexpr (std::is_same_v<T, std::string>)
        return v;
    else if constexpr (requires { v.ToString(); })
        return v.ToString();
    else {
        std::string text = "[";
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i > 0)
                text += ", ";
            text += ValueText(v[i]);
        }
        return text + "]";
    }
}

// The text form of a record: "TypeName { A = 1, B = x }".
template <Record T>
std::string RecordToString(const T& record)
{
    Core::RecordText text(T::TypeName);
    FieldText visit{text};
    T::Fields(record, visit);
    return text.Str();
}

template <Record T>
std::size_t RecordHash(const T& record)
{
    FieldHash visit;
    T::Fields(record, visit);
    return visit.Hash;
}

} // namespace Wire
} // namespace Kestrelmoor::Protocol
