#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "client/audio/AudioCategory.hpp"
#include "client/audio/SoundAttribution.hpp"
#include "client/state/JsonMember.hpp"

namespace Kestrelmoor::Client::Audio {

// One logical sound event of the manifest: its category, sample takes, mix and provenance.
// Members the manifest leaves out are none, zero or false.
struct SoundEvent {
    static constexpr std::string_view TypeName = "SoundEvent";

    std::optional<std::string> Id; // compared byte for byte
    std::optional<std::string> Category;
    std::optional<std::string> File; // none for synthesis-only events
    float Gain = 0.0f;
    // Marks looping sounds for the reader; the engine loops beds and motors and never one-shots.
    bool Loop = false;
    float PitchJitter = 0.0f; // half-width of the one-shots' pitch spread
    float MinDistance = 0.0f; // voxels: no attenuation closer than this
    float MaxDistance = 0.0f; // voxels: no further attenuation beyond; motors farther away stay silent
    std::optional<SoundAttribution> Attribution;
    std::optional<std::vector<std::string>> Variants; // alternate takes

    // "ambient" → Ambient and "ui" → Ui in any case; anything else, none included, is Sfx.
    AudioCategory CategoryKind() const;

    static constexpr auto JsonMembers()
    {
        using E = SoundEvent;
        return std::tuple{JsonMember{"id", &E::Id},
                          JsonMember{"category", &E::Category},
                          JsonMember{"file", &E::File},
                          JsonMember{"gain", &E::Gain},
                          JsonMember{"loop", &E::Loop},
                          JsonMember{"pitchJitter", &E::PitchJitter},
                          JsonMember{"minDistance", &E::MinDistance},
                          JsonMember{"maxDistance", &E::MaxDistance},
                          JsonMember{"attribution", &E::Attribution},
                          JsonMember{"variants", &E::Variants}};
    }

    bool operator==(const SoundEvent&) const = default;
    std::string ToString() const;
};

std::string_view CategoryName(AudioCategory category);

} // namespace Kestrelmoor::Client::Audio
