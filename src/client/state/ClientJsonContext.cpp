/*
 * Writes and reads the single values of the JSON state files; the header's templates walk records,
 * lists and optionals and call these overloads for what they hold. Output is appended to one
 * TextWriter, whose Depth sets the indentation of each new line. Reading starts with Parse, which
 * yields a whole document or throws. Each ReadValue here then checks the JSON value before
 * assigning, so a mismatch leaves through Fail with the target untouched.
 */
#include "client/state/ClientJsonContext.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <rapidjson/error/en.h>

#include "core/Utf16.hpp"

namespace Kestrelmoor::Client::JsonDetail {

namespace {

// Iterative parsing keeps deeply nested input from using up the call stack, full precision lets
// written doubles read back exactly, and the encoding check refuses malformed UTF-8.
constexpr unsigned ParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseCommentsFlag |
                                rapidjson::kParseTrailingCommasFlag | rapidjson::kParseFullPrecisionFlag |
                                rapidjson::kParseValidateEncodingFlag;

// Written as \u escapes besides the control and non-ASCII characters, so the files stay plain
// ASCII and safe to paste into HTML or a shell.
bool NeedsEscape(char16_t unit)
{
    return unit < 0x20 || unit > 0x7E || unit == u'"' || unit == u'&' || unit == u'\'' || unit == u'+' ||
           unit == u'<' || unit == u'>' || unit == u'`';
}

// A template so that a float is formatted as a float: 0.1f gives 0.1, where a detour through
// double would give 0.10000000149011612.
template <typename Number>
void WriteFloating(TextWriter& out, Number value)
{
    // JSON has no notation for infinity or NaN, and Parse would refuse the file on the next read.
    if (!std::isfinite(value))
        throw Core::ArgumentError("A state file cannot hold a number that is not finite.");
    // {fmt}'s shortest round-trip form: 1 for 1.0, 0.8 for 0.8.
    out.Text += fmt::format("{}", value);
}

} // namespace

void TextWriter::NewLine()
{
    Text += '\n';
    Text.append(static_cast<std::size_t>(Depth) * 2, ' ');
}

void WriteString(TextWriter& out, std::string_view text)
{
    out.Text += '"';
    Core::ForEachUtf16Unit(text, [&out](char16_t unit) {
        if (unit == u'\\')
            out.Text += "\\\\";
        else if (NeedsEscape(unit))
            out.Text += fmt::format("\\u{:04X}", static_cast<unsigned>(unit));
        else
            out.Text += static_cast<char>(unit);
    });
    out.Text += '"';
}

void WriteValue(TextWriter& out, bool value)
{
    out.Text += value ? "true" : "false";
}

void WriteValue(TextWriter& out, std::int32_t value)
{
    out.Text += fmt::format("{}", value);
}

void WriteValue(TextWriter& out, std::int64_t value)
{
    out.Text += fmt::format("{}", value);
}

void WriteValue(TextWriter& out, std::uint64_t value)
{
    out.Text += fmt::format("{}", value);
}

void WriteValue(TextWriter& out, double value)
{
    WriteFloating(out, value);
}

void WriteValue(TextWriter& out, float value)
{
    WriteFloating(out, value);
}

void WriteValue(TextWriter& out, const std::string& value)
{
    WriteString(out, value);
}

void WriteValue(TextWriter& out, const Core::Uuid& value)
{
    WriteString(out, value.ToString());
}

void WriteValue(TextWriter& out, const UtcDateTime& value)
{
    WriteString(out, value.ToIsoString());
}

void Fail(const std::string& where, std::string_view expected)
{
    // `where` is a path from the root, such as "$.Name" or "$.List[2]"; the throw lets callers go
    // on without an else.
    throw JsonFileError(fmt::format("{}: expected {}", where, expected));
}

void ReadValue(const rapidjson::Value& json, bool& value, const std::string& where)
{
    if (!json.IsBool())
        Fail(where, "true or false");
    value = json.GetBool();
}

void ReadValue(const rapidjson::Value& json, std::int32_t& value, const std::string& where)
{
    // A number with a fraction or an exponent is held as a double and refused here.
    if (!json.IsInt())
        Fail(where, "a whole number within 32 bits");
    value = json.GetInt();
}

void ReadValue(const rapidjson::Value& json, std::int64_t& value, const std::string& where)
{
    if (!json.IsInt64())
        Fail(where, "a whole number within 64 bits");
    value = json.GetInt64();
}

void ReadValue(const rapidjson::Value& json, std::uint64_t& value, const std::string& where)
{
    if (!json.IsUint64())
        Fail(where, "a whole number within 64 unsigned bits");
    value = json.GetUint64();
}

void ReadValue(const rapidjson::Value& json, double& value, const std::string& where)
{
    // Whole numbers pass too; beyond 2^53 the conversion may round them.
    if (!json.IsNumber())
        Fail(where, "a number");
    value = json.GetDouble();
}

void ReadValue(const rapidjson::Value& json, float& value, const std::string& where)
{
    // The range is compared as double, since converting a value beyond float's range is undefined;
    // 1e39 is refused here.
    if (!json.IsNumber() || std::fabs(json.GetDouble()) > static_cast<double>(std::numeric_limits<float>::max()))
        Fail(where, "a single-precision number");
    value = static_cast<float>(json.GetDouble());
}

void ReadValue(const rapidjson::Value& json, std::string& value, const std::string& where)
{
    if (!json.IsString())
        Fail(where, "a string");
    value.assign(json.GetString(), json.GetStringLength());
}

void ReadValue(const rapidjson::Value& json, Core::Uuid& value, const std::string& where)
{
    if (!json.IsString())
        Fail(where, "a UUID string");
    const std::string_view text(json.GetString(), json.GetStringLength());
    // Only the hyphenated 8-4-4-4-12 form, in either case.
    const bool hyphenated =
        text.size() == 36 && text[8] == '-' && text[13] == '-' && text[18] == '-' && text[23] == '-';
    // The form is tested before TryParse, so no other notation it may know gets through; the size
    // test comes first and keeps text[23] in range.
    const auto parsed = hyphenated ? Core::Uuid::TryParse(text) : std::nullopt;
    if (!parsed)
        Fail(where, "a UUID of the form xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx");
    value = *parsed;
}

void ReadValue(const rapidjson::Value& json, UtcDateTime& value, const std::string& where)
{
    if (!json.IsString())
        Fail(where, "an ISO 8601 date string");
    const auto parsed = UtcDateTime::ParseIso(std::string_view(json.GetString(), json.GetStringLength()));
    if (!parsed)
        Fail(where, "an ISO 8601 date");
    value = *parsed;
}

bool NameEquals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // 'U' (0x55) becomes 'u' (0x75). Without the range test '@' (0x40) would equal '`' (0x60);
        // bytes outside A to Z compare exactly.
        const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; };
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

rapidjson::Document Parse(std::string_view text)
{
    std::size_t offset = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        offset = 3;
    rapidjson::Document document;
    document.Parse<ParseFlags>(text.data() + offset, text.size() - offset);
    // The skipped mark is added back so the position counts from the start of the text: an error
    // 10 bytes after it is reported at 13. Empty text fails here too and does not pass for null.
    if (document.HasParseError())
        throw JsonFileError(fmt::format("{} at byte {}", rapidjson::GetParseError_En(document.GetParseError()),
                                        document.GetErrorOffset() + offset));
    return document;
}

} // namespace Kestrelmoor::Client::JsonDetail
