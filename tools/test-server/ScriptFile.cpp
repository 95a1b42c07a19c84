/*
 * Turns script text into the timed messages the server plays. ParseScript walks the text line by
 * line; a LineReader cuts a line into the delay, the type name and a tree of Values, and
 * MakeMessage finds the message type by its name and fills a new message from that tree.
 * FieldParser, SetRecord and SetValue call one another for nested records and lists and share one
 * error string, which holds the first failure. A bad line ends the parse, and its number and error
 * are returned instead of the messages.
 */
#include "ScriptFile.hpp"

#include <exception>
#include <map>
#include <optional>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "core/NumberText.hpp"
#include "core/Uuid.hpp"
#include "core/Worlds/ChunkCoord.hpp"
#include "protocol/MessageSerializer.hpp"
#include "protocol/MessageTypes.hpp"
#include "protocol/NetDataReader.hpp"
#include "protocol/NetDataWriter.hpp"

namespace Kestrelmoor::TestServer {

namespace {

// Value holds a vector of NamedValue and NamedValue holds a Value, so one must be named before it
// is defined. A vector member may have an incomplete element type as long as the type is complete
// before the vector is used.
struct NamedValue;

// One value of a script line: a word (bare or quoted), a list or a record of named values.
struct Value {
    // Selects which of Text, Items and Fields counts. Quoted and bare words are both Word and
    // cannot be told apart later, so Tick="9" sets a number just as Tick=9 does.
    enum class Kind { Word, List, Record };
    Kind Type = Kind::Word;
    std::string Text;
    std::vector<Value> Items;
    std::vector<NamedValue> Fields;
};

// A record's field: its name and value. A struct of its own, since a std::pair holding the type
// that is still being defined is refused by some standard library and compiler pairs.
struct NamedValue {
    std::string Name;
    Value Item;
};

// Reads the values of one line; the first error stops it.
class LineReader {
public:
    // Keeps only a view, so the text of the line must outlive the reader.
    explicit LineReader(std::string_view line) : m_line(line) {}

    bool AtEnd()
    {
        SkipSpace();
        return m_at >= m_line.size();
    }
    // Asked only before the delay is read, so a '#' further on is ordinary text: "250 ChatMsg #
    // note" fails with "expected Field=value: #".
    bool AtComment()
    {
        SkipSpace();
        return m_at < m_line.size() && m_line[m_at] == '#';
    }

    // Nothing is returned at the end of the line or right before ']' or '}'. A '=' or a quote does
    // not end the word.
    std::optional<std::string> BareWord()
    {
        SkipSpace();
        const std::size_t start = m_at;
        while (m_at < m_line.size() && !IsSpace(m_line[m_at]) && m_line[m_at] != ']' && m_line[m_at] != '}')
            ++m_at;
        if (m_at == start)
            return std::nullopt;
        return std::string(m_line.substr(start, m_at - start));
    }

    // Name=value pairs up to the end of the line, or up to '}' inside a record.
    bool ReadFields(std::vector<NamedValue>& fields, bool inRecord, std::string& error)
    {
        while (true) {
            SkipSpace();
            // The end of the line is the normal end for a message's own fields but an error inside
            // a record, which needs its '}'.
            if (m_at >= m_line.size()) {
                if (inRecord)
                    error = "unclosed {";
                return !inRecord;
            }
            if (m_line[m_at] == '}') {
                if (!inRecord) {
                    error = "unexpected }";
                    return false;
                }
                ++m_at;
                return true;
            }
            const std::size_t start = m_at;
            // The name also stops at a space or a closing bracket, so that a missing '=' is
            // noticed here and the name does not swallow the text after it.
            while (m_at < m_line.size() && m_line[m_at] != '=' && !IsSpace(m_line[m_at]) && m_line[m_at] != '}' &&
                   m_line[m_at] != ']')
                ++m_at;
            if (m_at == start || m_at >= m_line.size() || m_line[m_at] != '=') {
                // At least one character is shown even when the name is empty: for "=5" the
                // message ends in "=".
                error = fmt::format("expected Field=value: {}", m_line.substr(start, std::max<std::size_t>(1, m_at - start)));
                return false;
            }
            std::string name(m_line.substr(start, m_at - start));
            ++m_at;
            // Repeats must be caught here, since FieldParser's map would keep the first value and
            // drop the second without a word.
            for (const auto& [given, value] : fields)
                if (given == name) {
                    error = "field given twice: " + name;
                    return false;
                }
            Value value;
            if (!ReadValue(value, error))
                return false;
            fields.push_back({std::move(name), std::move(value)});
        }
    }

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t'; }
    void SkipSpace()
    {
        while (m_at < m_line.size() && IsSpace(m_line[m_at]))
            ++m_at;
    }

    // Reads one value at the current position and calls itself for list items, and ReadFields for
    // records, so both nest to any depth. On failure the value may be half filled and must not be
    // used.
    bool ReadValue(Value& value, std::string& error)
    {
        // No space may follow the '='. An empty text has to be written as "".
        if (m_at >= m_line.size() || IsSpace(m_line[m_at])) {
            error = "expected a value";
            return false;
        }
        const char c = m_line[m_at];
        if (c == '"') {
            ++m_at;
            while (m_at < m_line.size() && m_line[m_at] != '"') {
                if (m_line[m_at] == '\\' && m_at + 1 < m_line.size() &&
                    (m_line[m_at + 1] == '"' || m_line[m_at + 1] == '\\'))
                    ++m_at;
                value.Text += m_line[m_at++];
            }
            if (m_at >= m_line.size()) {
                error = "unclosed quote";
                return false;
            }
            ++m_at;
            return true;
        }
        if (c == '[') {
            value.Type = Value::Kind::List;
            ++m_at;
            while (true) {
                SkipSpace();
                if (m_at >= m_line.size()) {
                    error = "unclosed [";
                    return false;
                }
                if (m_line[m_at] == ']') {
                    ++m_at;
                    return true;
                }
                if (!ReadValue(value.Items.emplace_back(), error))
                    return false;
            }
        }
        if (c == '{') {
            value.Type = Value::Kind::Record;
            ++m_at;
            return ReadFields(value.Fields, true, error);
        }
        // The character here is neither a space nor the end of the line, so a missing word means a
        // stray ']' or '}', as in "[1 }".
        const auto word = BareWord();
        if (!word) {
            error = fmt::format("unexpected {}", c);
            return false;
        }
        value.Text = *word;
        return true;
    }

    // The line and the position of the next unread character, which only moves forward.
    std::string_view m_line;
    std::size_t m_at = 0;
};

// Lets SetValue choose its list branch at compile time.
template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

// Declared ahead because FieldParser calls it, while its definition reaches FieldParser again
// through SetRecord.
template <typename T>
bool SetValue(const Value& value, T& v, const std::string& path, std::string& error);

// Sets the fields of one record (a message or a nested record) from its named values; reports the
// first field it could not set and every name the record does not have.
class FieldParser {
public:
    // Stores pointers to the values, so the fields must outlive the parser. The error string must
    // be empty at the start, since a text in it counts as a failure already met.
    FieldParser(const std::vector<NamedValue>& fields, std::string prefix, std::string& error)
        : m_prefix(std::move(prefix)),
          m_error(error)
    {
        for (const auto& [name, value] : fields)
            m_remaining.emplace(name, &value);
    }

    // Called once per field by the record's visit. A name the script did not give leaves v as it
    // was, which is how defaults survive.
    template <typename T>
    void operator()(std::string_view name, T& v)
    {
        const auto it = m_remaining.find(std::string(name));
        if (it == m_remaining.end())
            return;
        const Value* value = it->second;
        // Taken out even if setting it fails or is skipped, so that what is left at the end are
        // the names the record does not have.
        m_remaining.erase(it);
        if (m_error.empty())
            SetValue(*value, v, m_prefix + std::string(name), m_error);
    }
    // For list fields visited with a limit. The limit is not applied here; packing the message in
    // MakeMessage is the check that follows.
    template <typename T, typename Limit>
    void operator()(std::string_view name, std::vector<T>& v, const Limit&)
    {
        (*this)(name, v);
    }

    // After the record's visit: false when a name was not one of its fields.
    bool Finish(std::string_view typeName)
    {
        // The map is sorted, so of several unknown names the first in sort order is reported, not
        // the first in the line.
        if (m_error.empty() && !m_remaining.empty())
            m_error = fmt::format("no field {}{} in {}", m_prefix, m_remaining.begin()->first, typeName);
        return m_error.empty();
    }

private:
    std::string m_prefix;
    // The caller's string, shared with the parsers of nested records, so a failure deep inside
    // also stops the fields that follow outside.
    std::string& m_error;
    std::map<std::string, const Value*> m_remaining;
};

// Sets a record's fields through visitFields(parser), which visits them as the record's Fields does.
template <typename VisitFields>
bool SetRecord(const Value& value, const std::string& path, std::string_view typeName, std::string& error,
               const VisitFields& visitFields)
{
    if (value.Type != Value::Kind::Record) {
        error = fmt::format("expected {{Field=value ...}} for {}", path);
        return false;
    }
    // The path grows with each level: field Actors, item 0 and field ActorId give
    // "Actors[0].ActorId" in an error.
    FieldParser parser(value.Fields, path + ".", error);
    visitFields(parser);
    return parser.Finish(typeName);
}

// Converts one word to the type of the field; false means the word does not fit it.
template <typename T>
bool SetWord(const std::string& text, T& v)
{
    if constexpr (std::is_same_v<T, bool>) {
        // Only these exact spellings count; "true" and "1" are refused.
        if (text != "True" && text != "False")
            return false;
        v = text == "True";
        return true;
    } else if constexpr (std::is_enum_v<T>) {
        // Enums are given by number, not by name. The number is not compared with the named values
        // here.
        const auto n = Core::NumberText::ParseInteger<std::underlying_type_t<T>>(text);
        if (n)
            v = static_cast<T>(*n);
        return n.has_value();
    } else if constexpr (std::is_integral_v<T>) {
        const auto n = Core::NumberText::ParseInteger<T>(text);
        if (n)
            v = *n;
        return n.has_value();
    } else if constexpr (std::is_same_v<T, float>) {
        return Core::NumberText::ParseFloat(text, v) == Core::NumberStatus::Ok;
    } else if constexpr (std::is_same_v<T, double>) {
        return Core::NumberText::ParseDouble(text, v) == Core::NumberStatus::Ok;
    } else if constexpr (std::is_same_v<T, std::string>) {
        v = text;
        return true;
    } else {
        // MakeMessage instantiates this for the fields of all message types, so a field of a new
        // type stops the build here until a branch is added for it.
        static_assert(std::is_same_v<T, Core::Uuid>, "a field type the script cannot set");
        const auto u = Core::Uuid::TryParse(text);
        if (u)
            v = *u;
        return u.has_value();
    }
}

template <typename T>
bool SetValue(const Value& value, T& v, const std::string& path, std::string& error)
{
    if constexpr (IsVector<T>::value) {
        if (value.Type != Value::Kind::List) {
            error = fmt::format("expected [...] for {}", path);
            return false;
        }
        // A given list replaces the default contents instead of adding to them.
        v.clear();
        for (std::size_t i = 0; i < value.Items.size(); ++i) {
            // A fresh element for each item, so fields left out of one record do not take values
            // from the record before it.
            typename T::value_type element{};
            if (!SetValue(value.Items[i], element, fmt::format("{}[{}]", path, i), error))
                return false;
            v.push_back(std::move(element));
        }
        return true;
    } else if constexpr (std::is_same_v<T, Core::Worlds::ChunkCoord>) {
        return SetRecord(value, path, "ChunkCoord", error, [&](FieldParser& parser) {
            parser("X", v.X);
            parser("Y", v.Y);
            parser("Z", v.Z);
        });
    } else if constexpr (requires { T::TypeName; }) {
        // Any type with a TypeName is visited through its own Fields function, so a new nested
        // record needs no branch here.
        return SetRecord(value, path, T::TypeName, error, [&](FieldParser& parser) { T::Fields(v, parser); });
    } else {
        if (value.Type != Value::Kind::Word || !SetWord(value.Text, v)) {
            error = fmt::format("bad value for {}", path);
            // Only a word has a text to show; for a list or record the path alone is reported.
            if (value.Type == Value::Kind::Word)
                error += ": " + value.Text;
            return false;
        }
        return true;
    }
}

// A message of the named type with the given fields, checked by packing it and reading it back.
std::shared_ptr<const Protocol::INetMessage> MakeMessage(const std::string& typeName, const Value& fields,
                                                         std::string& error)
{
    std::shared_ptr<Protocol::INetMessage> made;
    bool known = false;
    // Run for each message type in turn, but it builds a message only for the one whose name
    // matches.
    const auto tryType = [&]<typename T>(std::type_identity<T>) {
        if (known || typeName != T::TypeName)
            return;
        known = true;
        auto message = std::make_shared<T>();
        FieldParser parser(fields.Fields, "", error);
        T::Fields(*message, parser);
        if (parser.Finish(typeName))
            made = message;
    };
    // The lambda is called at once, just to deduce the list's types as a pack; the fold then tries
    // them in order.
    [&]<typename... Ts>(Protocol::TypeList<Ts...>) {
        (tryType(std::type_identity<Ts>{}), ...);
    }(Protocol::AllMessageTypes{});
    if (!known) {
        error = "no message type " + typeName;
        return nullptr;
    }
    // The type was found but a field failed, and the parser has already written the error.
    if (!made)
        return nullptr;
    try {
        Protocol::NetDataWriter writer;
        Protocol::MessageSerializer::Pack(*made, writer);
        Protocol::NetDataReader reader(writer.Data());
        // The copy read back is only a test and is dropped; the message built from the script is
        // the one returned.
        std::unique_ptr<Protocol::INetMessage> back;
        if (!Protocol::MessageSerializer::TryUnpack(reader, back)) {
            error = typeName + " would not read back on the client";
            return nullptr;
        }
    } catch (const std::exception& e) {
        error = typeName + " cannot be sent: " + e.what();
        return nullptr;
    }
    return made;
}

} // namespace

std::variant<std::vector<ScriptedMessage>, ScriptError> ParseScript(std::string_view text)
{
    std::vector<ScriptedMessage> script;
    // Running sum of the delays, so each message carries its time from the greeting: delays 250, 0
    // and 100 become 250, 250 and 350.
    std::chrono::milliseconds at{0};
    int lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() : end + 1;
        // Counted before blank and comment lines are skipped, so the number in an error matches
        // the line in an editor, starting at 1.
        ++lineNumber;
        // Files with CRLF line ends would otherwise carry the '\r' into the last value of a line.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        LineReader reader(line);
        if (reader.AtEnd() || reader.AtComment())
            continue;
        const auto delayWord = reader.BareWord();
        // Parsed as unsigned, so a delay cannot be negative and the times in the script never go
        // backwards.
        const auto delay =
            delayWord ? Core::NumberText::ParseInteger<std::uint32_t>(*delayWord) : std::optional<std::uint32_t>{};
        const auto typeName = reader.BareWord();
        if (!delay || !typeName)
            return ScriptError{lineNumber, "expected: DELAY_MS TypeName [Field=value ...]"};
        Value fields;
        // MakeMessage reads only the Fields of this value, as if the rest of the line stood
        // between braces.
        fields.Type = Value::Kind::Record;
        std::string error;
        if (!reader.ReadFields(fields.Fields, false, error))
            return ScriptError{lineNumber, error};
        auto message = MakeMessage(*typeName, fields, error);
        if (!message)
            return ScriptError{lineNumber, error};
        at += std::chrono::milliseconds(*delay);
        script.push_back({at, std::move(message)});
    }
    return script;
}

} // namespace Kestrelmoor::TestServer
