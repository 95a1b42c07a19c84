/*
 * Keeps the title view back until the chunks its camera sees are meshed. ViewReady is meant to be
 * polled: it plans the near and far lists, raises those chunks in the mesh queue, counts the ones
 * still unmeshed and reports ready once that count and the pending tiles have drained. The plan,
 * the installed bias and the time the queues ran empty persist between polls. Reset forgets the
 * plan but leaves the bias in place; RestoreBias is the separate step that gives the renderer its
 * former one back.
 */
#include "client/menu/MenuViewGate.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_set>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "client/ui/PregenSplash.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client {

namespace {

glm::vec3 UnitOr(const glm::vec3& v, const glm::vec3& fallback)
{
    // Normalising a vector of almost no length would divide by about zero, so the fallback is used
    // instead.
    return glm::dot(v, v) < 0.001f ? fallback : glm::normalize(v);
}

std::int32_t ChunkIndexOf(float voxels)
{
    // Floor, not a plain cast, which rounds towards zero: voxel -1 belongs to chunk -1, and a cast
    // would put it in chunk 0.
    return static_cast<std::int32_t>(std::floor(voxels / 32.0f));
}

// A list that keeps each chunk once, in the order first added.
struct GateChunkSet {
    std::vector<Core::Worlds::ChunkCoord> Items;
    std::unordered_set<Core::Worlds::ChunkCoord> Seen;

    void Add(const Core::Worlds::ChunkCoord& c)
    {
        // insert reports true only for a chunk not seen before, so Items gets no duplicates.
        if (Seen.insert(c).second)
            Items.push_back(c);
    }
};

} // namespace

std::vector<float> MenuViewGate::SampleDistances(std::int32_t radius)
{
    // Stops one chunk short of the radius, or at MaxReach if that is nearer: radius 5 reaches at
    // most 4 * 32 = 128 voxels.
    const float reach = std::min(static_cast<float>(radius - 1) * 32.0f, MaxReach);
    std::vector<float> distances;
    for (float s = FirstSample; s <= reach; s += SampleStep)
        distances.push_back(s);
    return distances;
}

MenuViewGate::Lists MenuViewGate::Plan(const glm::vec3& eye, const glm::vec3& lookTarget, const glm::vec3& anchor,
                                       std::int32_t radius, std::int32_t up, std::int32_t down,
                                       const GroundFn& groundYAt)
{
    const glm::vec3 forward = UnitOr(lookTarget - eye, {0.0f, 0.0f, 1.0f});
    // The view direction without its slope, used to spread the samples over the ground. Looking
    // straight down leaves nothing level, and +Z stands in.
    const glm::vec3 level = UnitOr(glm::vec3(forward.x, 0.0f, forward.z), {0.0f, 0.0f, 1.0f});
    const Coord c0{ChunkIndexOf(eye.x), ChunkIndexOf(eye.y), ChunkIndexOf(eye.z)};
    GateChunkSet nearSet;
    GateChunkSet farSet;
    // Adds up to three chunks stacked from just above the ground: ground at 20 gives heights 28,
    // 60 and 92, which are chunks 0, 1 and 2. Without a ground function the height counts as 0.
    const auto addColumn = [&](float x, float z, GateChunkSet& set) {
        const float y0 = (groundYAt ? groundYAt(x, z) : 0.0f) + 8.0f;
        for (int i = 0; i < 3; ++i) {
            const Coord c{ChunkIndexOf(x), ChunkIndexOf(y0 + 32.0f * static_cast<float>(i)), ChunkIndexOf(z)};
            // The limits are the renderer's own, passed in by ViewReady. A listed chunk that never
            // got meshed would hold the count above zero and the gate shut.
            if (std::abs(c.X - c0.X) > radius || std::abs(c.Z - c0.Z) > radius || c.Y - c0.Y > up || c0.Y - c.Y > down)
                continue;
            const glm::vec3 centre(static_cast<float>(c.X) * 32.0f + 16.0f, static_cast<float>(c.Y) * 32.0f + 16.0f,
                                   static_cast<float>(c.Z) * 32.0f + 16.0f);
            const glm::vec3 towards = centre - eye;
            // Keeps chunks whose centre lies within the view cone. A centre almost at the eye has
            // no direction to test and is kept.
            if (glm::dot(towards, towards) >= 0.001f && glm::dot(glm::normalize(towards), forward) < ConeDot)
                continue;
            set.Add(c);
        }
    };
    static constexpr float Spread[] = {-0.8f, -0.4f, 0.0f, 0.4f, 0.8f};
    for (const float s : SampleDistances(radius))
        for (const float k : Spread) {
            // Steps s forward and k * s sideways along the level perpendicular, so the fan widens
            // with distance: at 100 voxels the outer samples lie 80 to either side.
            const float x = eye.x + s * level.x + k * s * level.z;
            const float z = eye.z + s * level.z + k * s * -level.x;
            addColumn(x, z, s <= NearReach ? nearSet : farSet);
        }
    // The anchor's column counts as near whatever its distance, though the limits and the cone
    // still apply to it.
    addColumn(anchor.x, anchor.z, nearSet);
    Lists lists;
    lists.Near = std::move(nearSet.Items);
    // Near and far samples can hit the same chunk; it stays in Near alone so that it is not
    // counted twice. Only Items was moved out above, so Seen is still intact here.
    for (const Coord& c : farSet.Items)
        if (!nearSet.Seen.contains(c))
            lists.Far.push_back(c);
    return lists;
}

void MenuViewGate::CollectUnready(const IMenuGateRenderer& renderer, std::vector<Coord>& out) const
{
    // Appends near chunks before far ones and does not clear `out` first; a list not yet planned
    // adds nothing.
    for (const std::optional<std::vector<Coord>>* list : {&m_near, &m_far})
        if (*list)
            for (const Coord& c : **list)
                if (!renderer.IsMeshed(c))
                    out.push_back(c);
}

std::int32_t MenuViewGate::CountUnready(const IMenuGateRenderer& renderer)
{
    // clear keeps the capacity, so repeated polls can reuse the same memory.
    m_scratch.clear();
    CollectUnready(renderer, m_scratch);
    return static_cast<std::int32_t>(m_scratch.size());
}

std::vector<MenuViewGate::Coord> MenuViewGate::SnapshotUnready(const IMenuGateRenderer* renderer) const
{
    std::vector<Coord> unready;
    if (renderer != nullptr)
        CollectUnready(*renderer, unready);
    return unready;
}

void MenuViewGate::InstallPromotion(IMenuGateRenderer& renderer)
{
    if (!Planned())
        return;
    // Saved on the first install only. On a replan the renderer already holds the gate's own bias,
    // and saving that would lose the original and stack an old promotion under the new one.
    if (!m_biasInstalled) {
        m_savedBias = renderer.Bias();
        m_biasInstalled = true;
    }
    // The mesher threads ask the bias: it holds its own immutable copy of the gate.
    auto gate = std::make_shared<std::unordered_set<Coord>>(m_near->begin(), m_near->end());
    gate->insert(m_far->begin(), m_far->end());
    renderer.SetBias([gate = std::shared_ptr<const std::unordered_set<Coord>>(std::move(gate)),
                      saved = m_savedBias.value_or(IMenuGateRenderer::BiasFn{})](const Coord& c) {
        // The promotion is added to the saved bias, so gate chunks keep their order among
        // themselves and other chunks keep their former value.
        const float promotion = gate->contains(c) ? PromotionBias : 0.0f;
        return saved ? promotion + saved(c) : promotion;
    });
}

void MenuViewGate::RestoreBias(IMenuGateRenderer* renderer)
{
    if (!m_biasInstalled)
        return;
    // Cleared even without a renderer, so a second call does nothing and a later install saves the
    // bias afresh.
    m_biasInstalled = false;
    if (renderer != nullptr)
        renderer->SetBias(m_savedBias.value_or(IMenuGateRenderer::BiasFn{}));
    m_savedBias.reset();
}

void MenuViewGate::Reset()
{
    m_near.reset();
    m_far.reset();
    m_scratch.clear();
    // Minus infinity makes the first poll after a reset write its log line at once.
    m_lastLogAt = -std::numeric_limits<double>::infinity();
    m_emptySince = -1.0;
}

bool MenuViewGate::ViewReady(IMenuGateRenderer* renderer, const Poll& poll)
{
    // With no renderer there are no chunks to wait for.
    if (renderer == nullptr)
        return poll.Presentable;
    // Measured from the vantage last planned, so small moves add up until they pass the limit. A
    // change of look target or anchor alone does not replan.
    if (!Planned() || glm::distance(poll.Vantage, m_plannedFrom) > ReplanVoxels) {
        Lists lists = Plan(poll.Vantage, poll.LookTarget, poll.Anchor, renderer->HorizontalRadius(),
                           renderer->UpLimit(), renderer->DownLimit(), poll.GroundYAt);
        // Both lists must be stored before InstallPromotion, which copies them into the new bias.
        m_near = std::move(lists.Near);
        m_far = std::move(lists.Far);
        m_plannedFrom = poll.Vantage;
        InstallPromotion(*renderer);
        Core::LogLine("bootreveal",
                      fmt::format("view gate armed: {} near + {} far frustum chunks (mesh-queue promotion on)",
                                  m_near->size(), m_far->size()));
    }
    const std::int32_t pending = CountUnready(*renderer);
    const std::int32_t tiles = poll.PendingTiles;
    // Chunks and tiles count together, so either kind holds the view back. The result goes into
    // the next poll, which lets PregenSplash judge how long the queues have been empty.
    m_emptySince = PregenSplash::UpdateQueuesEmptySince(pending + tiles, poll.Now, m_emptySince);
    const bool drained = PregenSplash::QueuesDrained(m_emptySince, poll.Now);
    // Logs at most once per second of poll time and asks for the pipeline's stats only then.
    if (poll.Now - m_lastLogAt >= 1.0) {
        m_lastLogAt = poll.Now;
        const PipelineStats stats = poll.Stats ? poll.Stats() : PipelineStats{};
        // "debouncing" means nothing is pending any more but the queues do not count as drained
        // yet.
        const char* state = drained ? "drained" : (pending + tiles > 0 ? "working" : "debouncing");
        Core::LogLine("bootreveal",
                      fmt::format("view gate: pending in-view {} near-vista {} ({}); pipeline gen {} mesh {} staged {} "
                                  "q {} deqTot {} doneTot {}, visible {} meshes",
                                  pending, tiles, state, stats.PrefetchQueue, stats.MesherPending, stats.Staged,
                                  stats.MeshQueue, stats.DequeuedTotal, stats.MeshedTotal, stats.Visible));
    }
    return drained && poll.Presentable;
}

} // namespace Kestrelmoor::Client
