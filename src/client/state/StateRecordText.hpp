#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

#include <fmt/format.h>

#include "client/state/UtcDateTime.hpp"
#include "core/RecordText.hpp"
#include "core/Uuid.hpp"

namespace Kestrelmoor::Client {

namespace StateRecordTextDetail {

template <typename T>
std::string TextOf(const T& value)
{
    if constexpr (std::is_same_v<T, std::string>)
        return value;
    else if constexpr (std::is_same_v<T, Core::Uuid>)
        return value.ToString();
    else if constexpr (std::is_same_v<T, UtcDateTime>)
        return value.ToIsoString();
    else if constexpr (std::is_same_v<T, bool>)
        return value ? "True" : "False";
    else
        return fmt::format("{}", value);
}

template <typename T>
std::string TextOf(const std::optional<T>& value)
{
    return value ? TextOf(*value) : std::string();
}

} // namespace StateRecordTextDetail

// The text form of a state record, from its member table: "Name { A = 1, B = x }"; an absent
// value prints as nothing.
template <typename T>
std::string StateRecordText(const T& record)
{
    Core::RecordText text(T::TypeName);
    std::apply(
        [&](const auto&... member) {
            (text.Field(member.Name, StateRecordTextDetail::TextOf(record.*(member.Field))), ...);
        },
        T::JsonMembers());
    return text.Str();
}

} // namespace Kestrelmoor::Client
