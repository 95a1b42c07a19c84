/*
 * Carries one flag under MessageId::LogoVisibility, which the static Fields names to whatever
 * visitor it is given; a default-built message holds false, so it turns the logo off unless
 * Visible is set.
 */
#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/Message.hpp"

namespace Kestrelmoor::Protocol::Messages {

// The server forces the world logo on or off.
class LogoVisibilityMsg final : public Message<LogoVisibilityMsg, MessageId::LogoVisibility> {
public:
    static constexpr std::string_view TypeName = "LogoVisibilityMsg";

    bool Visible = false;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("Visible", self.Visible);
    }

    friend bool operator==(const LogoVisibilityMsg&, const LogoVisibilityMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages
