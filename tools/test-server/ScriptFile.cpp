#include "ScriptFile.hpp"

#include <map>
#include <optional>
#include <type_traits>

#include "core/NumberText.hpp"
#include "core/Uuid.hpp"
#include "protocol/MessageTypes.hpp"

namespace Kestrelmoor::TestServer {

namespace {

// Splits a line into words; a word in double quotes may hold spaces.
std::optional<std::vector<std::string>> Words(std::string_view line)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        std::string word;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            if (line[i] == '"')
                quoted = !quoted;
            else
                word += line[i];
            ++i;
        }
        if (quoted)
            return std::nullopt;
        words.push_back(std::move(word));
    }
    return words;
}

// Sets the named scalar fields of a message from their text; reports what it could not set.
struct FieldParser {
    std::map<std::string, std::string>& Values;
    std::string Error;

    template <typename T>
    void operator()(std::string_view name, T& v)
    {
        const auto it = Values.find(std::string(name));
        if (it == Values.end())
            return;
        const std::string text = it->second;
        Values.erase(it);
        if (!Set(text, v))
            Error = "bad value for " + std::string(name) + ": " + text;
    }
    template <typename T, typename Limit>
    void operator()(std::string_view name, std::vector<T>&, const Limit&)
    {
        if (Values.erase(std::string(name)) > 0)
            Error = "list fields cannot be scripted: " + std::string(name);
    }

    template <typename T>
    static bool Set(const std::string& text, T& v)
    {
        if constexpr (std::is_same_v<T, bool>) {
            if (text != "True" && text != "False")
                return false;
            v = text == "True";
            return true;
        } else if constexpr (std::is_enum_v<T>) {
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
        } else if constexpr (std::is_same_v<T, Core::Uuid>) {
            const auto u = Core::Uuid::TryParse(text);
            if (u)
                v = *u;
            return u.has_value();
        } else {
            return false; // nested records
        }
    }
};

// A message of the named type with the given fields.
std::shared_ptr<const Protocol::INetMessage> MakeMessage(const std::string& typeName,
                                                         std::map<std::string, std::string> values, std::string& error)
{
    std::shared_ptr<const Protocol::INetMessage> made;
    const auto tryType = [&]<typename T>(std::type_identity<T>) {
        if (made || typeName != T::TypeName)
            return;
        auto message = std::make_shared<T>();
        FieldParser parser{values, {}};
        T::Fields(*message, parser);
        if (!parser.Error.empty())
            error = parser.Error;
        else if (!values.empty())
            error = "no field " + values.begin()->first + " in " + typeName;
        made = message;
    };
    [&]<typename... Ts>(Protocol::TypeList<Ts...>) {
        (tryType(std::type_identity<Ts>{}), ...);
    }(Protocol::AllMessageTypes{});
    if (!made)
        error = "no message type " + typeName;
    return error.empty() ? made : nullptr;
}

} // namespace

std::variant<std::vector<ScriptedMessage>, ScriptError> ParseScript(std::string_view text)
{
    std::vector<ScriptedMessage> script;
    std::chrono::milliseconds at{0};
    int lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() : end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const auto words = Words(line);
        if (!words)
            return ScriptError{lineNumber, "unclosed quote"};
        if (words->empty() || (*words)[0].starts_with('#'))
            continue;
        const auto delay = Core::NumberText::ParseInteger<std::uint32_t>((*words)[0]);
        if (!delay || words->size() < 2)
            return ScriptError{lineNumber, "expected: DELAY_MS TypeName [Field=value ...]"};
        std::map<std::string, std::string> values;
        for (std::size_t i = 2; i < words->size(); ++i) {
            const auto eq = (*words)[i].find('=');
            if (eq == std::string::npos || eq == 0)
                return ScriptError{lineNumber, "expected Field=value: " + (*words)[i]};
            values[(*words)[i].substr(0, eq)] = (*words)[i].substr(eq + 1);
        }
        std::string error;
        auto message = MakeMessage((*words)[1], std::move(values), error);
        if (!message)
            return ScriptError{lineNumber, error};
        at += std::chrono::milliseconds(*delay);
        script.push_back({at, std::move(message)});
    }
    return script;
}

} // namespace Kestrelmoor::TestServer
