#include "client/audio/SoundAttribution.hpp"

#include <regex>

#include "core/RecordText.hpp"

namespace Kestrelmoor::Client::Audio {

bool SoundAttribution::LicenseAllowed() const
{
    return LicenseAllowed(License.value_or(""));
}

bool SoundAttribution::LicenseAllowed(std::string_view license)
{
    // Spaces and hyphens out and upper case, so "cc by nc-sa" and "CC-BY-NC-SA" read alike.
    std::string squeezed;
    squeezed.reserve(license.size());
    for (const char c : license) {
        if (c == ' ' || c == '-')
            continue;
        squeezed += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (squeezed.find("NONCOMMERCIAL") != std::string::npos || squeezed.find("NODERIV") != std::string::npos)
        return false;
    // NC or ND as a licence element of its own: at the start or after BY or CC, and not the start
    // of a longer word.
    static const std::regex restricted("(^|BY|CC)(NC|ND)($|[A-Z0-9])");
    return !std::regex_search(squeezed, restricted);
}

std::string SoundAttribution::ToString() const
{
    return Core::RecordText(TypeName)
        .Field("Title", Title.value_or(""))
        .Field("Author", Author.value_or(""))
        .Field("License", License.value_or(""))
        .Field("SourceUrl", SourceUrl.value_or(""))
        .Field("LicenseAllowed", LicenseAllowed())
        .Str();
}

} // namespace Kestrelmoor::Client::Audio
