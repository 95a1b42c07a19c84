/*
 * Checks the JSON reading and writing shared by the client's state files: settings, identity,
 * server records and the pregen marker. Serialize gives indented ASCII text; Deserialize gives an
 * optional that is empty for a null document and throws JsonFileError for anything malformed or of
 * the wrong type. Reading is lenient about layout, such as comments, trailing commas and letter
 * case, but strict about values. The stores rely on that split to tell an absent document from a
 * damaged one.
 */
#include "client/state/ClientJsonContext.hpp"

#include <gtest/gtest.h>

#include "client/state/ClientIdentity.hpp"
#include "client/state/ClientSettings.hpp"
#include "client/state/PregenMarker.hpp"
#include "client/state/ServerRecord.hpp"

namespace Kestrelmoor::Client {
namespace {

// For texts that should hold a document. A null one is reported as a failure and replaced by an
// empty record, so the test can go on without reading an empty optional; a JsonFileError passes
// through to the caller.
ClientSettings ReadSettings(std::string_view text)
{
    const auto settings = ClientJsonContext::Deserialize<ClientSettings>(text);
    EXPECT_TRUE(settings.has_value()) << text;
    return settings.value_or(ClientSettings{});
}

TEST(ClientJsonContextTest, WritesIndentedMembersInOrderWithNulls)
{
    ClientSettings settings = ClientSettings::Default();
    // A width without a height is written as it stands: the serializer applies no rules between
    // members, and unset values appear as null instead of being left out.
    settings.WindowW = 1920;
    const std::string text = ClientJsonContext::Serialize(settings);
    EXPECT_EQ(text, "{\n"
                    "  \"ViewDistance\": 20,\n"
                    "  \"Fxaa\": true,\n"
                    "  \"MemoryBudgetGiB\": null,\n"
                    "  \"FastTravel\": true,\n"
                    "  \"VolumeMaster\": 0.8,\n"
                    "  \"VolumeSfx\": 1,\n"
                    "  \"VolumeAmbient\": 1,\n"
                    "  \"VolumeUi\": 1,\n"
                    "  \"ActiveQuestId\": null,\n"
                    "  \"WindowW\": 1920,\n"
                    "  \"WindowH\": null,\n"
                    "  \"FovScale\": 1,\n"
                    "  \"Bloom\": true,\n"
                    "  \"GodRays\": true,\n"
                    "  \"Sharpen\": true,\n"
                    "  \"ColorGrade\": true,\n"
                    "  \"AmbientOcclusion\": false\n"
                    "}");
    EXPECT_EQ(ClientJsonContext::Serialize(std::vector<ServerRecord>{}), "[]");
}

TEST(ClientJsonContextTest, ReadsCommentsTrailingCommasAnyCaseAndSkipsUnknownMembers)
{
    // Starts from the bare record, not from Default(), because members absent from the text take
    // the record's own initial values.
    ClientSettings expected;
    expected.ViewDistance = 24;
    expected.Fxaa = true;
    expected.VolumeSfx = 0.5;
    const ClientSettings plain = ReadSettings(R"({"ViewDistance": 24, "Fxaa": true, "VolumeSfx": 0.5})");
    EXPECT_EQ(plain, expected);
    // Each variant must read the same as the plain text. The nested unknown members check that
    // skipping steps over whole objects and arrays, with the known members after them still found.
    const char* variants[] = {
        "// settings\n{ /* block */ \"viewdistance\": 24, // line\n \"FXAA\": true, \"volumesfx\": 0.5, }",
        "\xEF\xBB\xBF{\"ViewDistance\":24,\"Fxaa\":true,\"VolumeSfx\":0.5}", // byte-order mark
        R"({"Extra": {"nested": [1, {"deep": null}], "x": "y"}, "ViewDistance": 24, "Fxaa": true,
            "List": [true, "a", 3.5,], "VolumeSfx": 0.5})",
        R"({"ViewDistance": 3, "ViewDistance": 24, "Fxaa": true, "VolumeSfx": 0.5})", // the last one counts
    };
    for (const char* text : variants)
        EXPECT_EQ(ReadSettings(text), expected) << text;
    // A number beyond the range of a double cannot be held even to skip it: the file is refused.
    EXPECT_THROW(ClientJsonContext::Deserialize<ClientSettings>(R"({"Later": 1e400})"), JsonFileError);
}

TEST(ClientJsonContextTest, MissingMembersTakeTheRecordDefaultsAndNullRootIsNoDocument)
{
    EXPECT_EQ(ReadSettings("{}"), ClientSettings{});
    EXPECT_EQ(ClientSettings{}.VolumeMaster, 0.8);
    // Differs from Default(), where Fxaa is on. An empty object and a missing file therefore lead
    // to different settings.
    EXPECT_FALSE(ClientSettings{}.Fxaa);
    EXPECT_FALSE(ClientJsonContext::Deserialize<ClientSettings>(" null ").has_value());
    EXPECT_FALSE(ClientJsonContext::Deserialize<std::vector<ServerRecord>>("null").has_value());
    const auto identity = ClientJsonContext::Deserialize<ClientIdentity>("{}");
    ASSERT_TRUE(identity);
    // Missing identity members are no error here: they arrive as a nil UUID and an empty name.
    EXPECT_TRUE(identity->Uuid.IsNil());
    EXPECT_FALSE(identity->Name.has_value());
}

TEST(ClientJsonContextTest, RejectsTheWholeDocumentOnAnySyntaxOrTypeError)
{
    // 200000 unclosed arrays: a reader that recursed without a depth limit could exhaust the stack
    // here.
    const std::string big(200000, '[');
    const char* cases[] = {
        "",
        "   ",
        "{",
        "{\"ViewDistance\": 24",
        "{\"ViewDistance\": 24} {}",
        "{\"ViewDistance\": \"24\"}",     // a quoted number
        "{\"ViewDistance\": 24.0}",       // a fraction in an integer
        "{\"ViewDistance\": 2e1}",        // an exponent in an integer
        "{\"ViewDistance\": 2147483648}", // beyond 32 bits
        "{\"ViewDistance\": null}",       // null for a plain number
        "{\"ViewDistance\": true}",
        "{\"Fxaa\": 1}",
        "{\"Fxaa\": \"true\"}",
        "{\"VolumeSfx\": \"0.5\"}",
        "{\"VolumeSfx\": NaN}",
        "{\"VolumeSfx\": Infinity}",
        "{\"WindowW\": 1.5}",
        "{\"WindowW\": []}",
        "{\"ViewDistance\": 24,, \"Fxaa\": true}",
        "{'ViewDistance': 24}",
        "{ViewDistance: 24}",
        "{\"ViewDistance\": 024}",
        "{\"ViewDistance\": +24}",
        "{\"ViewDistance\": 24 /* unterminated }",
        "[]", // an array where an object belongs
        "24",
        "\"settings\"",
        "{\"Fxaa\": tru}",
        "{\"Extra\": \"\xC3\x28\"}", // malformed UTF-8
        "\x7F\x45\x4C\x46\x02\x01\x01\x00\x00\x00\xFF\xFE",
    };
    // The exception type matters as much as the refusal: any other type fails the check. The
    // malformed UTF-8 case sits in an unknown member, so even skipped content has to be valid.
    for (const char* text : cases)
        EXPECT_THROW(ClientJsonContext::Deserialize<ClientSettings>(text), JsonFileError) << text;
    // Deep nesting is an error, not a stack overflow.
    EXPECT_THROW(ClientJsonContext::Deserialize<ClientSettings>(big), JsonFileError);
}

TEST(ClientJsonContextTest, IntegerRangesFollowTheMemberType)
{
    // The extreme values of unsigned 64-bit, signed 64-bit and signed 32-bit members. They must be
    // parsed as integers: a double holds 53 significant bits and would round 18446744073709551615
    // up to 18446744073709551616.
    const auto marker = ClientJsonContext::Deserialize<PregenMarker>(
        R"({"Seed": 18446744073709551615, "CenterX": -9223372036854775808, "CenterZ": 9223372036854775807,
            "RadiusVoxels": -2147483648, "GenVersion": 2147483647})");
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->Seed, 18446744073709551615ull);
    EXPECT_EQ(marker->CenterX, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(marker->CenterZ, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(marker->RadiusVoxels, std::numeric_limits<std::int32_t>::min());
    // Each out-of-range text is one step past a limit, so a wrapped or clamped value would show.
    // 1.0 is refused because of its form, although its value is whole.
    for (const char* text :
         {R"({"Seed": -1})", R"({"Seed": 18446744073709551616})", R"({"CenterX": 9223372036854775808})",
          R"({"RadiusVoxels": -2147483649})", R"({"Seed": 1.0})"})
        EXPECT_THROW(ClientJsonContext::Deserialize<PregenMarker>(text), JsonFileError) << text;
}

TEST(ClientJsonContextTest, UuidsAndDatesAreStrict)
{
    // Upper-case digits are accepted and come back in lower case. Name may be null, whereas a null
    // Uuid is refused below.
    const auto identity = ClientJsonContext::Deserialize<ClientIdentity>(
        R"({"Uuid": "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", "Name": null})");
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->Uuid.ToString(), "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    // The case with a leading space has one digit fewer, which keeps it at 36 characters, so a
    // check of the length alone would let it through.
    for (const char* text :
         {R"({"Uuid": "0a1b2c3d4e5f60718293a4b5c6d7e8f9"})", R"({"Uuid": "{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}"})",
          R"({"Uuid": " 0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f"})", R"({"Uuid": "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8fg"})",
          R"({"Uuid": null})", R"({"Uuid": 5})", R"({"Name": 5})"})
        EXPECT_THROW(ClientJsonContext::Deserialize<ClientIdentity>(text), JsonFileError) << text;

    const auto record = ClientJsonContext::Deserialize<ServerRecord>(R"({"LastJoinedUtc": "2026-12-15T10:05:25.5Z"})");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->LastJoinedUtc.ToIsoString(), "2026-12-15T10:05:25.5Z");
    // 30 February has the right shape but is no real day, so the calendar is checked as well as
    // the format.
    for (const char* text : {R"({"LastJoinedUtc": "15/12/2026"})", R"({"LastJoinedUtc": "2026-02-30"})",
                             R"({"LastJoinedUtc": 5})", R"({"LastJoinedUtc": null})"})
        EXPECT_THROW(ClientJsonContext::Deserialize<ServerRecord>(text), JsonFileError) << text;
}

TEST(ClientJsonContextTest, StringsAreWrittenAsAsciiAndReadBack)
{
    ClientIdentity identity;
    // The length of 25 counts bytes: 18 up to the newline, 2 for the accented letter, 4 for the
    // emoji and 1 for z. The zero byte is added separately to check that a string does not end
    // there.
    identity.Name = std::string("a\"b\\c&d'e+f<g>h`i\n\xC3\xA9\xF0\x9F\x98\x80z", 25);
    identity.Name->push_back('\0');
    const std::string text = ClientJsonContext::Serialize(identity);
    // The emoji lies outside the 16-bit range and so becomes a surrogate pair of two escapes. The
    // backslash is doubled, while the quote and the newline take the numeric form.
    EXPECT_NE(text.find(R"("a\u0022b\\c\u0026d\u0027e\u002Bf\u003Cg\u003Eh\u0060i\u000A\u00E9\uD83D\uDE00z\u0000")"),
              std::string::npos)
        << text;
    // Newlines come only from the indentation. Bytes from 0x80 up fail whether char is signed or
    // not: they are either negative or above 0x7E.
    for (const char c : text)
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c <= 0x7E)) << static_cast<int>(c);
    EXPECT_EQ(ClientJsonContext::Deserialize<ClientIdentity>(text), identity);
}

TEST(ClientJsonContextTest, DoublesUseTheShortestFormThatReadsBack)
{
    // Compared exactly, with no tolerance. 0.1 + 0.2 is the telling case: it is not 0.3 but
    // 0.30000000000000004, and dropping digits would read back as a different double.
    for (const double value : {0.8, 1.0, 0.1 + 0.2, 1e-300, 123456789.125, 5e22, -0.6}) {
        ClientSettings settings;
        settings.FovScale = value;
        const std::string text = ClientJsonContext::Serialize(settings);
        EXPECT_EQ(ReadSettings(text).FovScale, value) << text;
    }
    ClientSettings settings;
    settings.FovScale = 1.0;
    // The comma in the search text makes sure the number ends after the 1 and is not the start of
    // 1.0.
    EXPECT_NE(ClientJsonContext::Serialize(settings).find("\"FovScale\": 1,"), std::string::npos);
}

} // namespace
} // namespace Kestrelmoor::Client
