#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "client/state/JsonMember.hpp"

namespace Kestrelmoor::Client::Audio {

// Where a sample came from and under which licence: one row of the credits.
struct SoundAttribution {
    static constexpr std::string_view TypeName = "SoundAttribution";

    std::optional<std::string> Title;
    std::optional<std::string> Author;
    std::optional<std::string> License;
    std::optional<std::string> SourceUrl;

    // False for licences that forbid commercial use or derivatives (CC BY-NC 4.0, CC-BY-ND, NC,
    // cc by nc-sa ...); a missing licence counts as empty, which is allowed.
    bool LicenseAllowed() const;
    static bool LicenseAllowed(std::string_view license);

    static constexpr auto JsonMembers()
    {
        using A = SoundAttribution;
        return std::tuple{JsonMember{"title", &A::Title}, JsonMember{"author", &A::Author},
                          JsonMember{"license", &A::License}, JsonMember{"sourceUrl", &A::SourceUrl}};
    }

    bool operator==(const SoundAttribution&) const = default;
    std::string ToString() const;
};

} // namespace Kestrelmoor::Client::Audio
