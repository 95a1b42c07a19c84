/*
 * Pins down the bytes NetDataWriter produces, how its buffer grows, and what state a refused write
 * leaves. Tests put values into a writer and compare the copy made by Written, or look at Length
 * and Capacity; Reset empties a writer for the next case and keeps its buffer. Many failure cases
 * check Length afterwards, because a half-written value would shift whatever is written next. The
 * last test covers FastBitConverter, which stores numbers at a given index of a plain buffer.
 */
#include "protocol/NetDataWriter.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace Kestrelmoor::Protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Written(const NetDataWriter& w)
{
    return Bytes(w.Data().begin(), w.Data().end());
}

TEST(NetDataWriterTest, FixedWidthValuesAreLittleEndian)
{
    NetDataWriter w;
    w.Put(std::uint8_t{0xAB});
    w.Put(std::int8_t{-2});
    w.Put(true);
    w.Put(false);
    w.Put(std::uint16_t{0x1234});
    w.Put(std::int16_t{-2});
    w.Put(std::uint32_t{0x01020304});
    w.Put(std::int32_t{-1});
    w.Put(std::uint64_t{0x0102030405060708ull});
    w.Put(std::int64_t{-256});
    w.Put(1.0f);
    w.Put(-2.0);
    // Floating-point values go out as their IEEE bits, low byte first: 1.0f is 0x3F800000 and
    // becomes 00 00 80 3F, and -2.0 becomes seven zero bytes and C0.
    EXPECT_EQ(Written(w), (Bytes{0xAB, 0xFE, 1,    0,    0x34, 0x12, 0xFE, 0xFF, 4, 3,    2,    1,    0xFF, 0xFF, 0xFF,
                                 0xFF, 8,    7,    6,    5,    4,    3,    2,    1, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F, 0,    0,    0, 0,    0,    0,    0x00, 0xC0}));
    EXPECT_EQ(w.Length(), 44);
}

TEST(NetDataWriterTest, StringsCarryByteCountPlusOne)
{
    NetDataWriter w;
    w.Put("abc");
    EXPECT_EQ(Written(w), (Bytes{0x04, 0x00, 'a', 'b', 'c'}));

    w.Reset();
    w.Put("");
    w.Put(std::string_view{});
    // Empty text writes prefix 0, not 0 + 1, and a default string_view counts as empty text.
    EXPECT_EQ(Written(w), (Bytes{0, 0, 0, 0}));

    w.Reset();
    w.Put("\xC3\xA9"); // é: two UTF-8 bytes
    EXPECT_EQ(Written(w), (Bytes{0x03, 0x00, 0xC3, 0xA9}));
}

TEST(NetDataWriterTest, MaximumLengthCountsUtf16Units)
{
    NetDataWriter w;
    w.Put("abcdef", 3);
    EXPECT_EQ(Written(w), (Bytes{0x04, 0x00, 'a', 'b', 'c'}));

    // U+1F600 is two UTF-16 units; a limit of 2 keeps "a" and never half of the pair.
    w.Reset();
    w.Put("a\xF0\x9F\x98\x80", 2);
    EXPECT_EQ(Written(w), (Bytes{0x02, 0x00, 'a'}));

    w.Reset();
    w.Put("abc", 5);
    EXPECT_EQ(Written(w), (Bytes{0x04, 0x00, 'a', 'b', 'c'}));
}

TEST(NetDataWriterTest, OnlyTheWrittenPartOfATextMustBeValid)
{
    NetDataWriter w;
    w.Put("abc\xFF", 3);
    EXPECT_EQ(Written(w), (Bytes{0x04, 0x00, 'a', 'b', 'c'}));

    w.Reset();
    // With this limit the bad byte is part of what would be written. Length stays 0, so no prefix
    // is left behind without its text.
    EXPECT_THROW(w.Put("ab\xFF", 3), Core::ArgumentError);
    EXPECT_EQ(w.Length(), 0);
}

TEST(NetDataWriterTest, StringReservesItsWorstCaseUtf8Size)
{
    // Room for 2 + (units + 1) x 3 bytes, grown to at least twice the buffer.
    const struct {
        std::string Text;
        int Capacity;
    } cases[] = {
        {"abc", 64},                  // 14 bytes fit
        {std::string(30, 'a'), 128},  // 95 bytes: twice 64
        {std::string(100, 'a'), 305}, // 305 bytes: more than twice 64
        {"\xF0\x9F\x98\x80", 64},     // two units, 11 bytes
    };
    for (const auto& c : cases) {
        NetDataWriter w;
        w.Put(c.Text);
        // The reservation follows UTF-16 units, not the final size: 100 letters write 102 bytes,
        // yet the buffer grows to 2 + 101 x 3 = 305.
        EXPECT_EQ(w.Capacity(), c.Capacity) << c.Text;
        EXPECT_EQ(w.Length(), 2 + static_cast<int>(c.Text.size())) << c.Text;
    }
}

TEST(NetDataWriterTest, LongestStringIs65534Bytes)
{
    NetDataWriter w;
    // The prefix stores the length plus one in 16 bits, so 65534 gives 0xFFFF, and one byte more
    // would need 65536.
    w.Put(std::string(65534, 'x'));
    EXPECT_EQ(w.Length(), 2 + 65534);
    EXPECT_EQ(w.Data()[0], 0xFF);
    EXPECT_EQ(w.Data()[1], 0xFF);

    NetDataWriter fresh;
    fresh.Put(std::uint8_t{7});
    EXPECT_THROW(fresh.Put(std::string(65535, 'x')), std::overflow_error);
    EXPECT_EQ(fresh.Length(), 1);
    // The size is refused before the buffer grows for it.
    EXPECT_EQ(fresh.Capacity(), NetDataWriter::DefaultCapacity);
}

TEST(NetDataWriterTest, InvalidTextIsAnEncodingError)
{
    NetDataWriter w;
    for (const char* bad : {"\xFF", "a\xC3", "\xED\xA0\x80", "\xC0\xAF"}) {
        // One writer can serve the four cases because a failed Put leaves nothing behind.
        EXPECT_THROW(w.Put(bad), Core::ArgumentError) << bad;
        EXPECT_EQ(w.Length(), 0);
    }
}

TEST(NetDataWriterTest, GrowsToTwiceOrToWhatIsNeeded)
{
    const Bytes one(1, 0xEE);
    const Bytes seventy(70, 0xEE);

    NetDataWriter full;
    full.Put(Bytes(64, 1));
    EXPECT_EQ(full.Capacity(), 64);
    full.Put(one);
    EXPECT_EQ(full.Capacity(), 128);

    NetDataWriter full2;
    full2.Put(Bytes(64, 1));
    // This needs 64 + 70 = 134 bytes, more than twice 64, so the buffer grows to exactly that. The
    // single extra byte above needed 65 and got the doubled 128.
    full2.Put(seventy);
    EXPECT_EQ(full2.Capacity(), 134);
    EXPECT_EQ(full2.Length(), 134);

    NetDataWriter empty;
    empty.Put(seventy);
    EXPECT_EQ(empty.Capacity(), 128);

    // Reset keeps the buffer.
    empty.Reset();
    EXPECT_EQ(empty.Length(), 0);
    EXPECT_EQ(empty.Capacity(), 128);
}

TEST(NetDataWriterTest, FixedSizeWriterFailsWithoutMoving)
{
    // The false turns growth off and 4 is the fixed size. After the first value two bytes are
    // left, enough for the string's prefix alone, yet the failed string does not write even that.
    NetDataWriter w(false, 4);
    w.Put(std::uint16_t{1});
    EXPECT_THROW(w.Put(std::uint32_t{1}), Core::IndexError);
    EXPECT_THROW(w.Put("abc"), Core::IndexError);
    EXPECT_THROW(w.Put(Bytes(3, 0)), Core::IndexError);
    EXPECT_EQ(w.Length(), 2);
    w.Put(std::uint16_t{2});
    EXPECT_EQ(w.Length(), 4);
    EXPECT_EQ(w.Capacity(), 4);
}

TEST(NetDataWriterTest, GuidGroupsAreLittleEndian)
{
    const auto uuid = Core::Uuid::TryParse("00112233-4455-6677-8899-aabbccddeeff");
    ASSERT_TRUE(uuid);
    NetDataWriter w;
    w.Put(*uuid);
    // The first three groups are stored as one 4-byte and two 2-byte little-endian numbers, so
    // their bytes are reversed; the last eight keep their textual order.
    EXPECT_EQ(Written(w),
              (Bytes{0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}));
}

TEST(NetDataWriterTest, EndPoints)
{
    NetDataWriter w;
    w.Put(Platform::IPEndPoint::V4(127, 0, 0, 1, 8777));
    // A zero flag, the address bytes in order, then the port low byte first: 8777 = 0x2249 gives
    // 49 22.
    EXPECT_EQ(Written(w), (Bytes{0x00, 0x7F, 0x00, 0x00, 0x01, 0x49, 0x22}));

    Platform::IPEndPoint v6;
    v6.IsIPv6 = true;
    v6.Address[15] = 1; // ::1
    v6.Port = 0x0102;
    w.Reset();
    w.Put(v6);
    Bytes expected{0x01};
    expected.insert(expected.end(), v6.Address.begin(), v6.Address.end());
    expected.push_back(0x02);
    expected.push_back(0x01);
    EXPECT_EQ(Written(w), expected);
}

TEST(NetDataWriterTest, EndPointThatDoesNotFitAFixedWriter)
{
    NetDataWriter roomForFlag(false, 3);
    try {
        roomForFlag.Put(Platform::IPEndPoint::V4(127, 0, 0, 1, 8777));
        ADD_FAILURE() << "no error";
    } catch (const Core::ArgumentError& e) {
        EXPECT_STREQ(e.what(), "Failed to write IP bytes.");
    }
    // The flag fits and stays written, but the four address bytes do not fit into the two left. A
    // failed end point can therefore move Length, unlike a failed number or string, and it raises
    // a different error.
    EXPECT_EQ(roomForFlag.Length(), 1);

    NetDataWriter noRoom(false, 0);
    EXPECT_THROW(noRoom.Put(Platform::IPEndPoint::V4(127, 0, 0, 1, 8777)), Core::IndexError);
    EXPECT_EQ(noRoom.Length(), 0);
}

TEST(NetDataWriterTest, Arrays)
{
    NetDataWriter w;
    const std::vector<std::int16_t> shorts{1, -1};
    w.PutArray(std::span<const std::int16_t>(shorts));
    const bool flags[] = {true, false};
    w.PutArray(std::span<const bool>(flags));
    const std::vector<std::string> strings{"ab", "", "abcdef"};
    w.PutArray(std::span<const std::string>(strings), 3);
    // The limit of 3 applies to each string, not to the array: "abcdef" shrinks to "abc" with
    // prefix 4. Array counts are stored plainly, without the plus one.
    EXPECT_EQ(Written(w), (Bytes{2, 0, 1, 0, 0xFF, 0xFF, 2, 0, 1, 0, 3, 0, 3, 0, 'a', 'b', 0, 0, 4, 0, 'a', 'b', 'c'}));

    // A count that cannot fit its 16 bits is refused rather than cut short.
    const std::vector<std::uint8_t> tooMany(65536);
    w.Reset();
    // In 16 bits a count of 65536 would wrap to 0.
    EXPECT_THROW(w.PutArray(std::span<const std::uint8_t>(tooMany)), Core::ArgumentOutOfRangeError);
    EXPECT_EQ(w.Length(), 0);
}

} // namespace
} // namespace Kestrelmoor::Protocol

namespace Kestrelmoor::Protocol {
namespace {

TEST(FastBitConverterTest, StoresLittleEndianWithinBounds)
{
    std::uint8_t buffer[6] = {};
    FastBitConverter::GetBytes(std::span<std::uint8_t>(buffer), 2, std::uint32_t{0xA1B2C3D4});
    EXPECT_EQ(Bytes(std::begin(buffer), std::end(buffer)), (Bytes{0, 0, 0xD4, 0xC3, 0xB2, 0xA1}));
    FastBitConverter::GetBytes(std::span<std::uint8_t>(buffer), 0, -1.5f);
    EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{0x00, 0x00, 0xC0, 0xBF}));
    // Four bytes fit at index 2 at the latest, ending at 6. Index 3 would end at 7, 6 leaves no
    // room, and -1 lies before the buffer.
    for (int index : {3, 6, -1}) {
        try {
            FastBitConverter::GetBytes(std::span<std::uint8_t>(buffer), index, std::uint32_t{1});
            ADD_FAILURE() << index;
        } catch (const Core::IndexError& e) {
            EXPECT_STREQ(e.what(), "");
        }
    }
}

} // namespace
} // namespace Kestrelmoor::Protocol
