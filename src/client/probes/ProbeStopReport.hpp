#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "client/state/JsonMember.hpp"

namespace Kestrelmoor::Client::Probes {

// What a user stop of a probe records: why it was stopped, where the probe stood, where the player
// was and what it rode, and the last probe log lines. Written as "probe-feedback.txt": a text
// report followed by the same record as JSON. A value record; members in declaration order, which
// is also the order of the JSON properties.
struct ProbeStopReport {
    static constexpr std::string_view TypeName = "ProbeStopReport";

    std::string Feedback;
    std::string Reason;
    std::string FeedbackText;
    std::string Source;
    std::string ProbeName;
    std::string Goal;
    std::string SuccessCondition;
    std::string Detail;
    std::int32_t StageIndex = 0;
    std::int32_t StageCount = 0;
    std::string StageName;
    double ElapsedInStageSeconds = 0.0;
    double ElapsedTotalSeconds = 0.0;
    double BudgetSeconds = 0.0;
    double PlayerX = 0.0;
    double PlayerY = 0.0;
    double PlayerZ = 0.0;
    std::int32_t RegionX = 0;
    std::int32_t RegionZ = 0;
    std::string WorldTime;
    std::int64_t SimTimeTicks = 0;
    bool Riding = false;
    std::uint64_t RidingVehicleId = 0;
    std::uint64_t RidingLiftId = 0;
    std::string FastTravelPhase;
    std::string ScreenshotFile;
    std::vector<std::string> RecentLog;

    static constexpr auto JsonMembers()
    {
        using R = ProbeStopReport;
        return std::tuple{JsonMember{"Feedback", &R::Feedback},
                          JsonMember{"Reason", &R::Reason},
                          JsonMember{"FeedbackText", &R::FeedbackText},
                          JsonMember{"Source", &R::Source},
                          JsonMember{"ProbeName", &R::ProbeName},
                          JsonMember{"Goal", &R::Goal},
                          JsonMember{"SuccessCondition", &R::SuccessCondition},
                          JsonMember{"Detail", &R::Detail},
                          JsonMember{"StageIndex", &R::StageIndex},
                          JsonMember{"StageCount", &R::StageCount},
                          JsonMember{"StageName", &R::StageName},
                          JsonMember{"ElapsedInStageSeconds", &R::ElapsedInStageSeconds},
                          JsonMember{"ElapsedTotalSeconds", &R::ElapsedTotalSeconds},
                          JsonMember{"BudgetSeconds", &R::BudgetSeconds},
                          JsonMember{"PlayerX", &R::PlayerX},
                          JsonMember{"PlayerY", &R::PlayerY},
                          JsonMember{"PlayerZ", &R::PlayerZ},
                          JsonMember{"RegionX", &R::RegionX},
                          JsonMember{"RegionZ", &R::RegionZ},
                          JsonMember{"WorldTime", &R::WorldTime},
                          JsonMember{"SimTimeTicks", &R::SimTimeTicks},
                          JsonMember{"Riding", &R::Riding},
                          JsonMember{"RidingVehicleId", &R::RidingVehicleId},
                          JsonMember{"RidingLiftId", &R::RidingLiftId},
                          JsonMember{"FastTravelPhase", &R::FastTravelPhase},
                          JsonMember{"ScreenshotFile", &R::ScreenshotFile},
                          JsonMember{"RecentLog", &R::RecentLog}};
    }

    // The text of "probe-feedback.txt" (UTF-8, every line ending in CR LF).
    std::string Serialize() const;
    // The transit line of the report: what the player rides, or its fast-travel phase, or "on foot".
    std::string TransitSummary() const;
    // A region coordinate: floor(voxels / 1024), saturating to 32 bits.
    static std::int32_t RegionOf(double voxels);

    std::string ToString() const;
    bool operator==(const ProbeStopReport&) const = default;
};

} // namespace Kestrelmoor::Client::Probes
