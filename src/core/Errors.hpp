#pragma once

#include <stdexcept>
#include <string>

// The four kinds of error the program raises. Messages are fixed English texts.
namespace Kestrelmoor::Core {

// A call that is not valid in the object's current state.
class InvalidOperationError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// An argument with a value the callee does not accept.
class ArgumentError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// An argument outside the range the callee accepts.
class ArgumentOutOfRangeError : public ArgumentError {
public:
    using ArgumentError::ArgumentError;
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
