#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

// The four kinds of error the program raises. Messages are fixed English texts.
namespace Kestrelmoor::Core {

// A call that is not valid in the object's current state.
class InvalidOperationError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// An argument with a value the callee does not accept; it names the parameter where the callee
// says which one (what() is the message alone).
class ArgumentError : public std::invalid_argument {
public:
    explicit ArgumentError(const std::string& message, std::string paramName = {})
        : std::invalid_argument(message),
          m_paramName(std::move(paramName))
    {}

    const std::string& ParamName() const noexcept { return m_paramName; }

private:
    std::string m_paramName;
};

// An argument outside the range the callee accepts; it carries the rejected value where the
// callee gives it.
class ArgumentOutOfRangeError : public ArgumentError {
public:
    using ArgumentError::ArgumentError;
    ArgumentOutOfRangeError(const std::string& message, std::string paramName, std::int64_t actualValue)
        : ArgumentError(message, std::move(paramName)),
          m_actualValue(actualValue)
    {}

    const std::optional<std::int64_t>& ActualValue() const noexcept { return m_actualValue; }

private:
    std::optional<std::int64_t> m_actualValue;
};

// A required argument that is missing (null).
class ArgumentNullError : public ArgumentError {
public:
    explicit ArgumentNullError(std::string paramName) : ArgumentError("Value cannot be null.", std::move(paramName)) {}
};

// An index outside a table or array.
class IndexError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// Malformed outside data (files, datagrams, messages).
class InvalidDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace Kestrelmoor::Core
