#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <rapidjson/document.h>

#include "client/state/JsonMember.hpp"
#include "client/state/UtcDateTime.hpp"
#include "core/Errors.hpp"
#include "core/Uuid.hpp"

namespace Kestrelmoor::Client {

// A state file that is not valid JSON, or whose values do not fit the record: the whole file is
// refused, nothing is read partially.
class JsonFileError : public Core::InvalidDataError {
public:
    using Core::InvalidDataError::InvalidDataError;
};

template <typename T>
concept JsonRecord = requires
{
    T::JsonMembers();
};

namespace JsonDetail {

// Indented output: one member or element per line, two spaces per level.
struct TextWriter {
    std::string Text;
    int Depth = 0;
    void NewLine();
};

void WriteString(TextWriter& out, std::string_view text);
void WriteValue(TextWriter& out, bool value);
void WriteValue(TextWriter& out, std::int32_t value);
void WriteValue(TextWriter& out, std::int64_t value);
void WriteValue(TextWriter& out, std::uint64_t value);
void WriteValue(TextWriter& out, double value);
void WriteValue(TextWriter& out, float value);
void WriteValue(TextWriter& out, const std::string& value);
void WriteValue(TextWriter& out, const Core::Uuid& value);
void WriteValue(TextWriter& out, const UtcDateTime& value);

[[noreturn]] void Fail(const std::string& where, std::string_view expected);

void ReadValue(const rapidjson::Value& json, bool& value, const std::string& where);
void ReadValue(const rapidjson::Value& json, std::int32_t& value, const std::string& where);
void ReadValue(const rapidjson::Value& json, std::int64_t& value, const std::string& where);
void ReadValue(const rapidjson::Value& json, std::uint64_t& value, const std::string& where);
void ReadValue(const rapidjson::Value& json, double& value, const std::string& where);
void ReadValue(const rapidjson::Value& json, float& value, const std::string& where);
void ReadValue(const rapidjson::Value& json, std::string& value, const std::string& where);
void ReadValue(const rapidjson::Value& json, Core::Uuid& value, const std::string& where);
void ReadValue(const rapidjson::Value& json, UtcDateTime& value, const std::string& where);

// Member names match ignoring ASCII case.
bool NameEquals(std::string_view a, std::string_view b);

// Parses the whole text (a byte-order mark is skipped) with comments and trailing commas allowed.
rapidjson::Document Parse(std::string_view text);

template <typename T>
void WriteValue(TextWriter& out, const std::optional<T>& value)
{
    if (value)
        WriteValue(out, *value);
    else
        out.Text += "null";
}

template <typename T>
void WriteValue(TextWriter& out, const std::vector<T>& values);
template <JsonRecord T>
void ReadValue(const rapidjson::Value& json, T& record, const std::string& where);
template <typename T>
void ReadValue(const rapidjson::Value& json, std::vector<T>& values, const std::string& where);

template <JsonRecord T>
void WriteValue(TextWriter& out, const T& record)
{
    bool first = true;
    out.Text += "{";
    ++out.Depth;
    std::apply(
        [&](const auto&... member) {
            ((out.Text += first ? "" : ",", first = false, out.NewLine(), WriteString(out, member.Name),
              out.Text += ": ", WriteValue(out, record.*(member.Field))),
             ...);
        },
        T::JsonMembers());
    --out.Depth;
    if (!first)
        out.NewLine();
    out.Text += "}";
}

template <typename T>
void WriteValue(TextWriter& out, const std::vector<T>& values)
{
    out.Text += "[";
    ++out.Depth;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out.Text += ",";
        out.NewLine();
        WriteValue(out, values[i]);
    }
    --out.Depth;
    if (!values.empty())
        out.NewLine();
    out.Text += "]";
}

template <typename T>
void ReadValue(const rapidjson::Value& json, std::optional<T>& value, const std::string& where)
{
    if (json.IsNull()) {
        value.reset();
        return;
    }
    T inner{};
    ReadValue(json, inner, where);
    value = std::move(inner);
}

template <typename T>
void ReadValue(const rapidjson::Value& json, std::vector<T>& values, const std::string& where)
{
    if (!json.IsArray())
        Fail(where, "an array");
    values.clear();
    values.reserve(json.Size());
    for (rapidjson::SizeType i = 0; i < json.Size(); ++i) {
        T element{};
        ReadValue(json[i], element, where + "[" + std::to_string(i) + "]");
        values.push_back(std::move(element));
    }
}

// Members missing from the object keep the values the record starts with; unknown ones are
// skipped whatever they hold; when a name appears twice the last one counts.
template <JsonRecord T>
void ReadValue(const rapidjson::Value& json, T& record, const std::string& where)
{
    if (!json.IsObject())
        Fail(where, "an object");
    for (auto it = json.MemberBegin(); it != json.MemberEnd(); ++it) {
        const std::string_view name(it->name.GetString(), it->name.GetStringLength());
        std::apply(
            [&](const auto&... member) {
                // Stops at the first member of that name; the fold's value itself is not needed.
                static_cast<void>(
                    ((NameEquals(member.Name, name)
                          ? (ReadValue(it->value, record.*(member.Field), where + "." + std::string(member.Name)), true)
                          : false) ||
                     ...));
            },
            T::JsonMembers());
    }
}

} // namespace JsonDetail

// The one JSON reader and writer of the client's records, with fixed options: indented UTF-8
// output without byte-order mark, members in declaration order under their record names, absent
// values as null, every character outside printable ASCII escaped; on reading, comments and
// trailing commas accepted, names matched ignoring case, unknown members skipped, missing ones
// defaulted, numbers strict (integers plain and in range, no quoted numbers). Any syntax or type
// error raises JsonFileError for the whole text. The member tables are compile-time constants, so
// the context may be used from any thread.
class ClientJsonContext {
public:
    template <typename T>
    static std::string Serialize(const T& value)
    {
        JsonDetail::TextWriter out;
        JsonDetail::WriteValue(out, value);
        return std::move(out.Text);
    }

    // None when the document is the JSON literal null.
    template <typename T>
    static std::optional<T> Deserialize(std::string_view text)
    {
        const rapidjson::Document document = JsonDetail::Parse(text);
        if (document.IsNull())
            return std::nullopt;
        T value{};
        JsonDetail::ReadValue(document, value, "$");
        return value;
    }
};

} // namespace Kestrelmoor::Client
