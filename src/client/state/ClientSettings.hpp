#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "client/state/JsonMember.hpp"

namespace Kestrelmoor::Client {

// The user's settings as "settings.json" holds them: an immutable value; a change is a modified
// copy. The member initializers are what a file that lacks a member gives (the first four have no
// default of their own); Default() is the settings of a first start.
struct ClientSettings {
    static constexpr std::string_view TypeName = "ClientSettings";

    std::int32_t ViewDistance = 0;
    bool Fxaa = false;
    std::optional<double> MemoryBudgetGiB;
    bool FastTravel = false;
    double VolumeMaster = 0.8;
    double VolumeSfx = 1.0;
    double VolumeAmbient = 1.0;
    double VolumeUi = 1.0;
    std::optional<std::int32_t> ActiveQuestId;
    std::optional<std::int32_t> WindowW;
    std::optional<std::int32_t> WindowH;
    double FovScale = 1.0;
    bool Bloom = true;
    bool GodRays = true;
    bool Sharpen = true;
    bool ColorGrade = true;
    bool AmbientOcclusion = false;

    static const ClientSettings& Default();

    static constexpr auto JsonMembers()
    {
        using S = ClientSettings;
        return std::tuple{
            JsonMember{"ViewDistance", &S::ViewDistance},
            JsonMember{"Fxaa", &S::Fxaa},
            JsonMember{"MemoryBudgetGiB", &S::MemoryBudgetGiB},
            JsonMember{"FastTravel", &S::FastTravel},
            JsonMember{"VolumeMaster", &S::VolumeMaster},
            JsonMember{"VolumeSfx", &S::VolumeSfx},
            JsonMember{"VolumeAmbient", &S::VolumeAmbient},
            JsonMember{"VolumeUi", &S::VolumeUi},
            JsonMember{"ActiveQuestId", &S::ActiveQuestId},
            JsonMember{"WindowW", &S::WindowW},
            JsonMember{"WindowH", &S::WindowH},
            JsonMember{"FovScale", &S::FovScale},
            JsonMember{"Bloom", &S::Bloom},
            JsonMember{"GodRays", &S::GodRays},
            JsonMember{"Sharpen", &S::Sharpen},
            JsonMember{"ColorGrade", &S::ColorGrade},
            JsonMember{"AmbientOcclusion", &S::AmbientOcclusion},
        };
    }

    std::string ToString() const;
    bool operator==(const ClientSettings&) const = default;
};

} // namespace Kestrelmoor::Client
