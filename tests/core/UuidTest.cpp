/*
 * Checks that several spellings of one UUID parse to the same value and print back in lower case
 * with hyphens, and that near misses are refused.
 */
#include "core/Uuid.hpp"

#include <gtest/gtest.h>

namespace Kestrelmoor::Core {
namespace {

TEST(UuidTest, ParsesTheUsualFormsAlike)
{
    const std::string canonical = "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9";
    for (const char* text : {"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9", "0A1B2C3D4E5F60718293A4B5C6D7E8F9",
                             "{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}", "(0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9)",
                             "{0x0a1b2c3d,0x4e5f,0x6071,{0x82,0x93,0xa4,0xb5,0xc6,0xd7,0xe8,0xf9}}",
                             "  0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9\n"}) {
        const auto uuid = Uuid::TryParse(text);
        ASSERT_TRUE(uuid) << text;
        EXPECT_EQ(uuid->ToString(), canonical) << text;
    }
    // The first byte comes from the first two digits, 0a, and not from the end of the first group,
    // 3d.
    EXPECT_EQ(Uuid::TryParse(canonical)->Bytes[0], 0x0A);
    EXPECT_EQ(Uuid{}.ToString(), "00000000-0000-0000-0000-000000000000");
    EXPECT_TRUE(Uuid{}.IsNil());
}

TEST(UuidTest, RejectsOtherText)
{
    // The fourth text has the usual 36 characters but lacks the first hyphen, and the fifth closes
    // a brace with a parenthesis.
    for (const char* text :
         {"", "not a uuid", "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f", "0a1b2c3d4e5f-6071-8293-a4b5c6d7e8f9a",
          "{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9)", "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8fg",
          "0a1b2c3d_4e5f_6071_8293_a4b5c6d7e8f9", "{0x0a1b2c3d,0x4e5f,0x6071,{0x82,0x93}}"})
        EXPECT_FALSE(Uuid::TryParse(text)) << text;
}

} // namespace
} // namespace Kestrelmoor::Core
