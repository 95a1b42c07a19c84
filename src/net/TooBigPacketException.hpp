#pragma once

#include <string>

#include "core/Errors.hpp"

namespace Kestrelmoor::Net {

// A payload that the transport cannot send: too large for one datagram of its delivery method, or
// for the allowed number of fragments.
class TooBigPacketException : public Core::InvalidOperationError {
public:
    explicit TooBigPacketException(const std::string& message) : Core::InvalidOperationError(message) {}
};

} // namespace Kestrelmoor::Net
