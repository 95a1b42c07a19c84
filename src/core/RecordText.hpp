#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <type_traits>

namespace Kestrelmoor::Core {

// Builds the text form of a value record: "TypeName { A = 1, B = x }". Numbers are invariant
// (locale-free) decimals, booleans "True"/"False".
class RecordText {
public:
    explicit RecordText(std::string_view typeName) : m_text(typeName) { m_text.append(" {"); }

    template <typename T>
    RecordText& Field(std::string_view name, const T& value)
    {
        m_text.append(m_fields == 0 ? " " : ", ");
        m_text.append(name);
        m_text.append(" = ");
        if constexpr (std::is_same_v<T, bool>)
            m_text.append(value ? "True" : "False");
        else
            m_text.append(fmt::format("{}", value));
        ++m_fields;
        return *this;
    }

    std::string Str() const { return m_text + " }"; }

private:
    std::string m_text;
    int m_fields = 0;
};

} // namespace Kestrelmoor::Core
