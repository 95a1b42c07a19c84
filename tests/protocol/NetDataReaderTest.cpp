/*
 * Checks how NetDataReader takes values off a byte buffer and what happens when bytes run out or
 * are malformed. Tests feed it hand-written bytes or NetDataWriter output, which has to be read in
 * the order of writing because the stream carries no type tags. Running short raises an
 * invalid-operation error, whose text NotEnoughDataText captures, while malformed text raises an
 * invalid-data error. Positions are checked after failures because they decide what the next read
 * sees.
 */
#include "protocol/NetDataReader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "fixtures/ExpectError.hpp"
#include "protocol/NetDataWriter.hpp"

namespace Kestrelmoor::Protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs `read` and returns the text of the invalid-operation error it must raise.
template <typename Read>
std::string NotEnoughDataText(Read&& read)
{
    const auto message = TestFixtures::ThrownMessage<Core::InvalidOperationError>(read);
    // ADD_FAILURE does not stop the test; the empty text returned next also fails the caller's
    // comparison.
    if (!message)
        ADD_FAILURE() << "no error";
    return message.value_or("");
}

TEST(NetDataReaderTest, ReadsBackEveryPrimitive)
{
    NetDataWriter w;
    w.Put(std::uint8_t{200});
    w.Put(std::int8_t{-100});
    w.Put(true);
    w.Put(std::uint16_t{65000});
    w.Put(std::int16_t{-30000});
    w.Put(std::uint32_t{4000000000u});
    w.Put(std::int32_t{-2000000000});
    w.Put(std::uint64_t{18000000000000000000ull});
    w.Put(std::int64_t{-9000000000000000000ll});
    w.Put(3.5f);
    w.Put(-1e300);
    w.Put("h\xC3\xA9llo \xF0\x9F\x98\x80");

    NetDataReader r(w.Data());
    EXPECT_EQ(r.GetByte(), 200);
    EXPECT_EQ(r.GetSByte(), -100);
    EXPECT_TRUE(r.GetBool());
    EXPECT_EQ(r.GetUShort(), 65000);
    EXPECT_EQ(r.GetShort(), -30000);
    EXPECT_EQ(r.GetUInt(), 4000000000u);
    EXPECT_EQ(r.GetInt(), -2000000000);
    EXPECT_EQ(r.GetULong(), 18000000000000000000ull);
    EXPECT_EQ(r.GetLong(), -9000000000000000000ll);
    EXPECT_EQ(r.GetFloat(), 3.5f);
    EXPECT_EQ(r.GetDouble(), -1e300);
    EXPECT_EQ(r.GetString(), "h\xC3\xA9llo \xF0\x9F\x98\x80");
    EXPECT_TRUE(r.EndOfData());
}

// Bytes other than 0 and 1 read as false here, unlike in bool arrays, where any non-zero byte is
// true.
TEST(NetDataReaderTest, BooleanIsTrueOnlyForOne)
{
    const Bytes bytes{0, 1, 2, 255};
    NetDataReader r(bytes);
    EXPECT_FALSE(r.GetBool());
    EXPECT_TRUE(r.GetBool());
    EXPECT_FALSE(r.GetBool());
    EXPECT_FALSE(r.GetBool());
}

TEST(NetDataReaderTest, ShortFixedValueLeavesPosition)
{
    const Bytes bytes{1, 2, 3};
    NetDataReader r(bytes);
    r.GetByte();
    EXPECT_EQ(NotEnoughDataText([&] { r.GetInt(); }), "Not enough data to read 4 byte(s). Position=1, DataSize=3");
    EXPECT_EQ(r.Position(), 1);
    // The failed four-byte read consumed nothing, so bytes 2 and 3 are still there and form
    // 0x0302.
    EXPECT_EQ(r.GetUShort(), 0x0302);
    EXPECT_EQ(NotEnoughDataText([&] { r.GetByte(); }), "Not enough data to read 1 byte(s). Position=3, DataSize=3");
}

TEST(NetDataReaderTest, Strings)
{
    {
        // The prefix holds the byte count plus one, so 1 means no text and the x stays unread.
        const Bytes prefixOne{1, 0, 'x'};
        NetDataReader r(prefixOne);
        EXPECT_EQ(r.GetString(), "");
        EXPECT_EQ(r.Position(), 2);
    }
    {
        // Prefix 10 asks for 9 bytes and 5 remain. Unlike a fixed-width value, the string has
        // consumed its prefix by then, so the position stays at 2 and does not return to 0.
        const Bytes shortBody{10, 0, 'a', 'b', 'c', 'd', 'e'};
        NetDataReader r(shortBody);
        EXPECT_EQ(NotEnoughDataText([&] { r.GetString(); }),
                  "Not enough data to read 9 byte(s). Position=2, DataSize=7");
        EXPECT_EQ(r.Position(), 2);
    }
    {
        const Bytes onlyOneByte{4};
        NetDataReader r(onlyOneByte);
        EXPECT_EQ(NotEnoughDataText([&] { r.GetString(); }),
                  "Not enough data to read 2 byte(s). Position=0, DataSize=1");
    }
    {
        // A string longer than the limit is skipped and read as empty.
        const Bytes six{7, 0, 'a', 'b', 'c', 'd', 'e', 'f', 9};
        NetDataReader r(six);
        EXPECT_EQ(r.GetString(5), "");
        // The 2 prefix bytes and 6 text bytes are passed over, so the value after the string is
        // still read from its proper place.
        EXPECT_EQ(r.Position(), 8);
        EXPECT_EQ(r.GetByte(), 9);
        NetDataReader again(six);
        EXPECT_EQ(again.GetString(6), "abcdef");
    }
}

TEST(NetDataReaderTest, MalformedUtf8IsAnError)
{
    // The prefixes match the bodies, so only decoding can fail: on a byte UTF-8 never uses, an
    // overlong slash, a surrogate, and a lead byte without its continuation.
    for (const Bytes& bytes :
         {Bytes{2, 0, 0xFF}, Bytes{3, 0, 0xC0, 0xAF}, Bytes{4, 0, 0xED, 0xA0, 0x80}, Bytes{2, 0, 0xC3}}) {
        NetDataReader r(bytes);
        EXPECT_THROW(r.GetString(), Core::InvalidDataError);
    }
}

TEST(NetDataReaderTest, BoundSourceRange)
{
    const Bytes buffer{9, 9, 0x34, 0x12, 9};
    NetDataReader r;
    // The last argument is an end offset, not a length: bytes 2 and 3 are readable, and the error
    // below reports that end, 4, as DataSize.
    r.SetSource(buffer, 2, 4);
    EXPECT_EQ(r.AvailableBytes(), 2);
    EXPECT_EQ(r.GetUShort(), 0x1234);
    EXPECT_EQ(NotEnoughDataText([&] { r.GetByte(); }), "Not enough data to read 1 byte(s). Position=4, DataSize=4");
    // An end past the five bytes is refused, and so is one that lies before the start.
    EXPECT_THROW(r.SetSource(buffer, 0, 6), Core::ArgumentOutOfRangeError);
    EXPECT_THROW(r.SetSource(buffer, 3, 2), Core::ArgumentOutOfRangeError);
    r.Clear();
    EXPECT_EQ(r.AvailableBytes(), 0);
}

TEST(NetDataReaderTest, GuidAndEndPointRoundTrip)
{
    const auto uuid = Core::Uuid::TryParse("00112233-4455-6677-8899-aabbccddeeff");
    Platform::IPEndPoint v6;
    v6.IsIPv6 = true;
    for (int i = 0; i < 16; ++i)
        v6.Address[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0xF0 + i);
    v6.Port = 65535;
    const auto v4 = Platform::IPEndPoint::V4(127, 0, 0, 1, 8777);

    NetDataWriter w;
    w.Put(*uuid);
    w.Put(v4);
    w.Put(v6);
    NetDataReader r(w.Data());
    EXPECT_EQ(r.GetGuid(), *uuid);
    EXPECT_EQ(r.GetIPEndPoint(), v4);
    EXPECT_EQ(r.GetIPEndPoint(), v6);

    const Bytes shortV6{1, 0, 0};
    NetDataReader s(shortV6);
    // The family byte is consumed before the 16 address bytes are asked for, hence Position=1. A
    // GUID is taken as one block and fails at its start.
    EXPECT_EQ(NotEnoughDataText([&] { s.GetIPEndPoint(); }),
              "Not enough data to read 16 byte(s). Position=1, DataSize=3");
    const Bytes shortGuid(15, 0);
    NetDataReader g(shortGuid);
    EXPECT_EQ(NotEnoughDataText([&] { g.GetGuid(); }), "Not enough data to read 16 byte(s). Position=0, DataSize=15");
}

TEST(NetDataReaderTest, Arrays)
{
    NetDataWriter w;
    const std::vector<double> doubles{1.5, -0.25};
    w.PutArray(std::span<const double>(doubles));
    const std::vector<std::string> strings{"x", "", "yz"};
    // A limit of 0 means no limit: the strings come back whole.
    w.PutArray(std::span<const std::string>(strings), 0);
    w.PutArray(std::span<const std::uint32_t>());
    NetDataReader r(w.Data());
    EXPECT_EQ(r.GetUnmanagedArray<double>(), doubles);
    EXPECT_EQ(r.GetStringArray(), strings);
    EXPECT_TRUE(r.GetUnmanagedArray<std::uint32_t>().empty());

    // Bool arrays take any non-zero byte as true.
    const Bytes bools{3, 0, 0, 1, 2};
    NetDataReader b(bools);
    EXPECT_EQ(b.GetUnmanagedArray<bool>(), (std::vector<bool>{false, true, true}));

    // Counts that the data cannot hold fail before anything is allocated.
    const Bytes hugeCount{0xFF, 0xFF, 1, 2};
    NetDataReader h(hugeCount);
    // The count is 65535, and eight bytes apiece make 524280.
    EXPECT_EQ(NotEnoughDataText([&] { h.GetUnmanagedArray<std::int64_t>(); }),
              "Not enough data to read 524280 byte(s). Position=2, DataSize=4");
    NetDataReader hs(hugeCount);
    // A string takes at least its two-byte prefix, so 65535 of them need 131070 bytes.
    EXPECT_EQ(NotEnoughDataText([&] { hs.GetStringArray(); }),
              "Not enough data to read 131070 byte(s). Position=2, DataSize=4");
}

} // namespace
} // namespace Kestrelmoor::Protocol
