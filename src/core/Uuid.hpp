#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrelmoor::Core {

// A 128-bit UUID. Bytes are held in the order of the textual form: Bytes[0] is the first two hex
// digits of "xxxxxxxx-xxxx-...".
struct Uuid {
    std::array<std::uint8_t, 16> Bytes{};

    bool IsNil() const { return *this == Uuid{}; }

    // The 36-character lower-case form with hyphens (8-4-4-4-12).
    std::string ToString() const;

    // Parses any of the usual forms: 32 digits, hyphenated, hyphenated in braces or parentheses,
    // or the braced list of hexadecimal groups "{0x00000000,0x0000,0x0000,{0x00,...}}". Surrounding
    // white space is ignored, hex digits may be upper or lower case. None for anything else.
    static std::optional<Uuid> TryParse(std::string_view text);

    friend bool operator==(const Uuid&, const Uuid&) = default;
};

} // namespace Kestrelmoor::Core

template <>
struct std::hash<Kestrelmoor::Core::Uuid> {
    std::size_t operator()(const Kestrelmoor::Core::Uuid& u) const noexcept
    {
        std::uint64_t h = 0xCBF29CE484222325ull;
        for (std::uint8_t b : u.Bytes)
            h = (h ^ b) * 0x100000001B3ull;
        return static_cast<std::size_t>(h);
    }
};
