/*
 * Decides at load which seed and spawn column to generate ahead, and holds the background runner
 * that does it. ResolvePlan picks the target from the options and the remembered servers, and
 * TryBeginPregen starts a runner unless a marker shows the area is done. From then on
 * PollFinished, OnKeyDown and OnClosing share that one runner, and a null pointer means there is
 * nothing to poll, skip or cancel.
 */
#include "client/app/joining/FirstStartPregen.hpp"

#include <fmt/format.h>

#include "client/app/joining/JoinedServers.hpp"
#include "client/config/AppEnvironment.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/input/KeyBindings.hpp"
#include "client/state/ClientStateDir.hpp"
#include "client/state/PregenMarker.hpp"
#include "client/state/ServerSeedMemory.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client {

namespace {

// "2026-12-15 10:05:25Z": the universal sortable form of a UTC time.
std::string SortableUtc(const UtcDateTime& time)
{
    // The first 19 characters are the date and the time to the second; index 10 is the separator
    // between them.
    std::string text = time.ToIsoString().substr(0, 19);
    text[10] = ' ';
    return text + "Z";
}

} // namespace

FirstStartPregen::FirstStartPregen(const ClientOptions& options, const AppEnvironment& environment)
    : m_options(options),
      m_factory(PregenRunner::ComposedWorld(
          environment.GenCacheOptions(World::GeneratedChunkSource::DiskCapBytes, PregenRunner::GenResidentBytes)))
{}

FirstStartPregen::~FirstStartPregen() = default;

std::optional<FirstStartPregen::Plan> FirstStartPregen::ResolvePlan() const
{
    if (m_options.NoPregen || m_options.ScriptedSession())
        return std::nullopt;
    // Online, and for the title menu's backdrop (a start without a world seed), the remembered
    // server decides.
    if (m_options.Online() || !m_options.WorldSeed) {
        // Offline this key takes no part in the choice of record; it only fills the log line when
        // the record has no HostPort.
        const std::string key = JoinedServers::ServerKey(m_options.ConnectHost.value_or(""), m_options.Port);
        const std::vector<ServerRecord> records = ServerSeedMemory::Load(ClientStateDir::Root() / "servers.json");
        std::optional<ServerRecord> record;
        if (m_options.Online())
            record = ServerSeedMemory::ForServer(records, key);
        if (!record)
            record = ServerSeedMemory::MostRecent(records);
        if (!record)
            return Plan{FallbackSeed, SpawnColumnX, SpawnColumnZ};
        Core::LogLine("pregen",
                      fmt::format("seed memory: {} -> seed {} (last joined {})", record->HostPort.value_or(key),
                                  record->Seed, SortableUtc(record->LastJoinedUtc)));
        return Plan{record->Seed, record->SpawnX, record->SpawnZ};
    }
    // The branch above returns on every path, so this is reached only offline with a world seed
    // set, and the dereference holds.
    return Plan{*m_options.WorldSeed, SpawnColumnX, SpawnColumnZ};
}

bool FirstStartPregen::TryBeginPregen()
{
    // Cleared first, so a call that ends without a plan does not keep the warm result of an
    // earlier one.
    m_warm = false;
    const std::optional<Plan> plan = ResolvePlan();
    if (!plan)
        return false;
    // Runs before the read below, so that a marker discarded as stale cannot count as coverage.
    PregenMarker::DiscardIfStale(plan->Seed);
    // Margin 0 asks less than the 64 voxels JoinArrival wants around the spawn, so a warm start
    // does not promise a gentle flight.
    if (const std::optional<PregenMarker> marker = PregenMarker::TryRead(plan->Seed);
        marker && marker->Covers(plan->SpawnX, plan->SpawnZ, 0)) {
        Core::LogLine("pregen", fmt::format("marker present for seed {} (center ({},{}) r={}) - skipping pregen",
                                            plan->Seed, marker->CenterX, marker->CenterZ, marker->RadiusVoxels));
        m_warm = true;
        return false;
    }
    // At 0.25 m a voxel, the default of 2000 voxels is logged as 500 m.
    const std::int32_t radius = m_options.PregenRadiusVoxels.value_or(DefaultRadiusVoxels);
    Core::LogLine("pregen", fmt::format("first start for seed {}: pre-generating {} vox ({:.0f} m) around the spawn "
                                        "station",
                                        plan->Seed, radius, radius * 0.25));
    // The factory is the composed world unless UseTarget replaced it before this call.
    m_runner = std::make_unique<PregenRunner>(plan->Seed, plan->SpawnX, plan->SpawnZ, radius,
                                              m_options.ResolvedGenWorkers(), m_factory);
    return true;
}

const PregenRunner* FirstStartPregen::Running() const
{
    return m_runner && !m_runner->Finished() ? m_runner.get() : nullptr;
}

bool FirstStartPregen::PollFinished()
{
    // The null check is what makes the result true only once: the runner is reset below, so later
    // polls stop here.
    if (!m_runner || !m_runner->Finished())
        return false;
    // Copied before the reset, with the phase in a string of its own, since the runner is gone
    // afterwards.
    m_last = {m_runner->Seed(), m_runner->Done(), m_runner->Total(), std::string(m_runner->Phase()),
              m_runner->ElapsedSeconds()};
    m_runner.reset();
    return true;
}

bool FirstStartPregen::OnKeyDown(std::int32_t key)
{
    if (Running() == nullptr)
        return false;
    // Cancelling does not drop the runner; PollFinished still does that once the runner reports
    // itself finished.
    if (key == KeyBindings::KeyEscape) {
        Core::LogLine("pregen", "ESC pressed - skipping (chunks generated so far are kept)");
        m_runner->Cancel();
    }
    return true;
}

void FirstStartPregen::OnClosing()
{
    if (!m_runner)
        return;
    m_runner->Cancel();
    // The runner is destroyed here only when its thread ended within the wait.
    if (m_runner->Join(ClosingJoin)) {
        m_runner.reset();
        return;
    }
    // A chunk that takes longer than the wait must not hold the window open: the runner is let go
    // and its thread ends with the process.
    static_cast<void>(m_runner.release());
}

} // namespace Kestrelmoor::Client
