/*
 * Keeps the chunks around the eye meshed, resident on the GPU and drawn. Update scans a box around
 * the eye, requests missing chunks through the scheduler, uploads what the mesher threads finished
 * within a budget, and evicts what lies outside. The entries in m_entries are the shared state: a
 * pending one waits for a mesh, a kept one lies outside the ring but still holds its buffers.
 * RenderOpaque fills m_visible with pointers into those entries, so the transparent, water and
 * glass passes must follow it with no Update in between.
 */
#include "client/rendering/ChunkRenderManager.hpp"

#include <algorithm>
#include <cstdlib>

#include <epoxy/gl.h>
#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "client/rendering/ChunkShaders.hpp"
#include "client/rendering/FadeRamp.hpp"
#include "client/rendering/LitWindows.hpp"
#include "client/rendering/RenderOrder.hpp"
#include "client/rendering/WaterRenderer.hpp"
#include "client/world/WorkPriority.hpp"
#include "core/IntMath.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "core/Worlds/VoxelCoord.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace {

using Core::Worlds::ChunkCoord;

// The largest difference on a single axis, so a limit on it describes a cube: an offset of (3, -5,
// 1) gives 5. The operands are widened before subtracting, so distant coordinates do not overflow
// a narrower type.
std::int64_t Chebyshev(const ChunkCoord& a, const ChunkCoord& b)
{
    const std::int64_t dx = std::abs(static_cast<std::int64_t>(a.X) - b.X);
    const std::int64_t dy = std::abs(static_cast<std::int64_t>(a.Y) - b.Y);
    const std::int64_t dz = std::abs(static_cast<std::int64_t>(a.Z) - b.Z);
    return std::max({dx, dy, dz});
}

glm::dvec3 Origin(const ChunkCoord& c)
{
    return {static_cast<double>(c.X) * 32.0, static_cast<double>(c.Y) * 32.0, static_cast<double>(c.Z) * 32.0};
}

glm::vec3 Relative(const ChunkCoord& c, const glm::dvec3& eye)
{
    // Subtracted in double and narrowed afterwards. Chunk X 1,000,000 starts at 32,000,000, where
    // neighbouring floats are 2 apart; narrowing first would make nearby chunks jitter.
    return glm::vec3(Origin(c) - eye);
}

float LengthSquared(const glm::vec3& v)
{
    return glm::dot(v, v);
}

void UploadVec3(ShaderProgram& program, const char* name, const glm::vec3& v)
{
    glUniform3f(program.Location(name), v.x, v.y, v.z);
}

} // namespace

ChunkCoord ChunkRenderManager::EyeChunk(const glm::dvec3& eye)
{
    const Core::Worlds::VoxelCoord voxel(Core::SaturatingFloor<std::int64_t>(eye.x),
                                         Core::SaturatingFloor<std::int64_t>(eye.y),
                                         Core::SaturatingFloor<std::int64_t>(eye.z));
    return voxel.ToChunk();
}

std::size_t ChunkRenderManager::TileKeyHash::operator()(const TileKey& key) const noexcept
{
    // Unsigned arithmetic wraps in a defined way for negative tiles. Without the multiplication
    // every tile with X equal to Z would hash the same value, 0.
    const auto x = static_cast<std::uint64_t>(key.X);
    const auto z = static_cast<std::uint64_t>(key.Z);
    return std::hash<std::uint64_t>{}((x * 0x9E3779B97F4A7C15ull) ^ z);
}

ChunkRenderManager::ChunkRenderManager(std::shared_ptr<World::IChunkSource> source, std::int32_t horizontalRadius,
                                       std::int32_t verticalRadiusUp, std::int32_t verticalRadiusDown,
                                       std::int32_t meshThreads, std::int32_t peakHorizontalRadius,
                                       std::int32_t peakVerticalRadiusDown, ChunkMeshWorkers::ErrorSink errorSink)
    : m_horizontal(horizontalRadius),
      m_peakHorizontal(std::max(horizontalRadius, peakHorizontalRadius)),
      m_verticalUp(verticalRadiusUp),
      m_verticalDown(verticalRadiusDown),
      m_peakDown(std::max(verticalRadiusDown, peakVerticalRadiusDown)),
      m_effectiveHorizontal(horizontalRadius),
      m_effectiveDown(verticalRadiusDown),
      m_scheduler(
          [this](const Coord& c, const World::WorkFocus& focus) {
              // Mesher threads dequeue from this scheduler, so these functions may run there. That
              // is why the changing radii and the penalty are read through atomics. They also
              // capture this, so the manager must stay at its address.
              return World::WorkPriority::ChunkPriority(c, focus) + PriorityPenaltyOf(c);
          },
          [this](const Coord& c, const World::WorkFocus& focus) {
              return World::WorkPriority::IsStaleChunk(c, focus, m_effectiveHorizontal.load(std::memory_order_relaxed),
                                                       m_verticalUp, m_effectiveDown.load(std::memory_order_relaxed),
                                                       StaleMargin);
          },
          [](const Coord& a, const Coord& b) { return Coord::Compare(a, b); })
{
    // Shader programs and the palette need a current GL context, so construction belongs on the GL
    // thread.
    m_chunkProgram.emplace(ChunkShaders::ChunkVertexSource(), ChunkShaders::ChunkFragmentSource(), "chunk");
    m_depthProgram.emplace(ChunkShaders::DepthVertexSource(), ChunkShaders::DepthFragmentSource(), "chunk-depth");
    m_palette.emplace();
    // The threads start last: nothing above can leave them running when it throws.
    m_workers = std::make_unique<ChunkMeshWorkers>(m_scheduler, std::move(source), meshThreads, std::move(errorSink));
}

void ChunkRenderManager::PriorityPenalty(PenaltyFn penalty)
{
    if (!penalty) {
        // Only the pointer is cleared; the function it named stays in m_penalties for a thread
        // that may still be calling it.
        m_penalty.store(nullptr, std::memory_order_release);
        return;
    }
    // Earlier functions are retained for the same reason, so each non-empty call adds one to the
    // list.
    m_penalties.push_back(std::make_unique<const PenaltyFn>(std::move(penalty)));
    // The release store pairs with the acquire load in PriorityPenaltyOf: a thread that sees the
    // pointer also sees the finished function object.
    m_penalty.store(m_penalties.back().get(), std::memory_order_release);
}

float ChunkRenderManager::PriorityPenaltyOf(const Coord& coord) const
{
    const PenaltyFn* penalty = m_penalty.load(std::memory_order_acquire);
    return penalty != nullptr ? (*penalty)(coord) : 0.0f;
}

void ChunkRenderManager::Update(const glm::dvec3& eye, const glm::vec3& forward)
{
    const Coord eyeChunk = EyeChunk(eye);
    // Must come before IntegrateCompletions, which dereferences the scheduler's focus without a
    // check.
    m_scheduler.SetFocus(World::WorkPriority::ChunkFocus(static_cast<float>(eye.x), static_cast<float>(eye.y),
                                                         static_cast<float>(eye.z), forward.x, forward.y, forward.z));
    UpdateEffectiveRadii(eye);
    // Counts calls, including those that return early below. Entries found by a scan are stamped
    // with it, which gives eviction an age to compare.
    ++m_stamp;
    const std::int32_t h = EffectiveHorizontalRadius();
    const std::int32_t d = EffectiveVerticalRadiusDown();

    if (Suspended) {
        // The queue is flushed once, on entering suspension. Later suspended calls only take in
        // jobs that still finish and trim distant entries; they request nothing.
        if (!m_wasSuspended) {
            m_wasSuspended = true;
            FlushPending();
        }
        IntegrateCompletions(eyeChunk, h, d);
        EvictOutsideResumeRing(eyeChunk);
        return;
    }
    if (m_wasSuspended) {
        m_wasSuspended = false;
        // The first call after suspension scans even if the eye has not moved. Moving the anchor
        // as well stops distance covered while suspended from counting as a jump.
        m_rescanNeeded = true;
        m_anchor = eyeChunk;
    }
    if (!m_anchor) {
        m_anchor = eyeChunk;
    } else if (Chebyshev(eyeChunk, *m_anchor) > EyeJumpThreshold) {
        FlushPending();
        m_anchor = eyeChunk;
    }

    // With the same centre and radii and no finished mesh waiting, a scan would find nothing new.
    // A job still running shows up in QueuedCount when it finishes and so ends the skipping.
    if (!m_rescanNeeded && m_lastScanCentre == eyeChunk && m_lastScanHorizontal == h && m_lastScanDown == d &&
        m_workers->QueuedCount() == 0 && m_staged.empty())
        return;

    m_rescanNeeded = false;
    m_lastScanCentre = eyeChunk;
    m_lastScanHorizontal = h;
    m_lastScanDown = d;
    m_wanted.clear();
    // The box holds (2h + 1) x (2h + 1) x (d + up + 1) chunks: h = 2 with one layer down and one
    // up gives 5 x 5 x 3 = 75.
    for (std::int32_t dy = -d; dy <= m_verticalUp; ++dy)
        for (std::int32_t dz = -h; dz <= h; ++dz)
            for (std::int32_t dx = -h; dx <= h; ++dx) {
                const Coord c(eyeChunk.X + dx, eyeChunk.Y + dy, eyeChunk.Z + dz);
                const auto it = m_entries.find(c);
                if (it != m_entries.end()) {
                    it->second.LastSeen = m_stamp;
                    // The kept count is not lowered here, because SweepAndBudget recounts it from
                    // 0 at the end of this call.
                    it->second.Kept = false;
                } else {
                    m_wanted.push_back(c);
                }
            }
    if (!m_wanted.empty()) {
        const Coord centre = eyeChunk;
        // Nearest first; equal distances in coordinate order, so the requests do not depend on
        // the order the box was walked in.
        std::sort(m_wanted.begin(), m_wanted.end(), [&centre](const Coord& a, const Coord& b) {
            const std::int64_t da = RenderOrder::ChunkDistanceSquared(a, centre);
            const std::int64_t db = RenderOrder::ChunkDistanceSquared(b, centre);
            return da != db ? da < db : Coord::Compare(a, b) < 0;
        });
        const std::size_t count = std::min<std::size_t>(m_wanted.size(), MaxNewRequestsPerUpdate);
        // The rest are asked for by the next scans; without this a still eye with an empty queue
        // would skip every later scan and never request them.
        if (m_wanted.size() > count)
            m_rescanNeeded = true;
        for (std::size_t i = 0; i < count; ++i) {
            // The subscript creates the entry. Without one, IntegrateOne would discard the
            // finished mesh and the next scan would list the chunk as missing again.
            Entry& entry = m_entries[m_wanted[i]];
            entry.LastSeen = m_stamp;
            m_scheduler.TryEnqueue(m_wanted[i]);
        }
    }
    // Integration goes before the sweep, so bytes uploaded in this call already count against the
    // memory budget.
    IntegrateCompletions(eyeChunk, h, d);
    SweepAndBudget(eyeChunk, h, d);
}

void ChunkRenderManager::UpdateEffectiveRadii(const glm::dvec3& eye)
{
    // With no room above the base radii, or with one of the three callbacks unset, the base values
    // apply directly.
    if ((m_peakHorizontal <= m_horizontal && m_peakDown <= m_verticalDown) || !GroundHeight || !AltitudeRadius ||
        !VerticalRadiusDownFor) {
        m_effectiveHorizontal.store(m_horizontal, std::memory_order_relaxed);
        m_effectiveDown.store(m_verticalDown, std::memory_order_relaxed);
        return;
    }
    // Height above the ground under the eye, not above zero, so a high plateau does not widen the
    // view by itself.
    const double altitude = eye.y - GroundHeight(static_cast<float>(eye.x), static_cast<float>(eye.z));
    const std::int32_t candidateH = std::clamp(AltitudeRadius(m_horizontal, altitude), m_horizontal, m_peakHorizontal);
    const std::int32_t candidateD = std::clamp(VerticalRadiusDownFor(altitude), m_verticalDown, m_peakDown);
    // Radii move in steps of at least 2 chunks, so the scan box does not flicker at a boundary.
    if (std::abs(candidateH - EffectiveHorizontalRadius()) >= 2)
        m_effectiveHorizontal.store(candidateH, std::memory_order_relaxed);
    // A downward radius of 3 ignores a candidate of 4 and takes 5; from 5 it ignores 4 and goes
    // back at 3.
    if (std::abs(candidateD - EffectiveVerticalRadiusDown()) >= 2)
        m_effectiveDown.store(candidateD, std::memory_order_relaxed);
}

// Drops the requests that the scheduler hands back, together with their entries, so that the next
// scan can ask for them afresh from the new position. A pending entry that is not handed back
// stays and waits for its completion.
void ChunkRenderManager::FlushPending()
{
    m_rescanNeeded = true;
    ++m_contentVersion;
    m_flushed.clear();
    m_scheduler.FlushPending(&m_flushed);
    for (const Coord& c : m_flushed) {
        const auto it = m_entries.find(c);
        if (it == m_entries.end() || !it->second.Pending)
            continue;
        // A pending entry can still hold the old mesh of a chunk being re-meshed, and its bytes
        // must leave the total. The meshed count needs no change, since pending entries are not
        // part of it.
        DropGpu(it->second);
        m_entries.erase(it);
    }
}

// Moves one finished job out of the worker queue and returns false only when there is none. True
// therefore also covers an empty mesh that was not staged, and the callers' loops go on draining.
bool ChunkRenderManager::TakeCompletionInto()
{
    Completion done;
    if (!m_workers->TryTake(done))
        return false;
    // An empty mesh needs no upload, so it is integrated at once and uses neither a staging place
    // nor the upload budget.
    if (done.Mesh->IsEmpty())
        IntegrateOne(done.Coord, done);
    else
        m_staged.push_back(std::move(done));
    return true;
}

void ChunkRenderManager::IntegrateCompletions(const Coord& eyeChunk, std::int32_t h, std::int32_t d)
{
    while (m_staged.size() < MaxStaged && TakeCompletionInto()) {
    }
    // Walking backwards makes swap-removal correct: the item moved in from the back has a higher
    // index and was already checked. Of five items, removing index 2 puts the former index 4
    // there. The lost order does not matter, as the sort follows.
    for (std::size_t i = m_staged.size(); i-- > 0;) {
        const auto it = m_entries.find(m_staged[i].Coord);
        const bool gone = it == m_entries.end();
        // A result outside the ring is still used when its entry has a mesh on the GPU, because it
        // replaces that older one.
        if (gone || (!InsideRing(m_staged[i].Coord, eyeChunk, h, d) && it->second.Gpu == nullptr)) {
            m_staged[i] = std::move(m_staged.back());
            m_staged.pop_back();
            ++m_integrationDroppedTotal;
        }
    }
    if (m_staged.empty())
        return;
    const World::WorkFocus focus = *m_scheduler.Focus();
    // Ranked again by the present focus, lowest value first, since the eye may have moved or
    // turned after the job was queued. The extra penalty is not applied here.
    std::sort(m_staged.begin(), m_staged.end(), [&focus](const Completion& a, const Completion& b) {
        const float pa = World::WorkPriority::ChunkPriority(a.Coord, focus);
        const float pb = World::WorkPriority::ChunkPriority(b.Coord, focus);
        return pa != pb ? pa < pb : Coord::Compare(a.Coord, b.Coord) < 0;
    });
    // The budget is computed from the whole backlog, staged and still queued, not only from what
    // fits in staging.
    const std::int32_t budget =
        m_uploadBudget.Next(static_cast<std::int64_t>(m_staged.size()) + m_workers->QueuedCount());
    std::int32_t uploads = 0;
    while (uploads < budget && !m_staged.empty()) {
        Completion item = std::move(m_staged.front());
        m_staged.erase(m_staged.begin());
        if (m_entries.find(item.Coord) == m_entries.end())
            continue;
        IntegrateOne(item.Coord, item);
        ++uploads;
        // Refills the place just freed so the worker queue keeps draining. Newcomers join behind
        // the sorted items, and those left over are ranked in the next call.
        while (m_staged.size() < MaxStaged && TakeCompletionInto()) {
        }
    }
}

void ChunkRenderManager::IntegrateOne(const Coord& coord, const Completion& completion)
{
    const auto it = m_entries.find(coord);
    if (it == m_entries.end())
        return;
    Entry& entry = it->second;
    // Read before DropGpu clears the pointer; it tells a first appearance from a replacement.
    const bool hadGpu = entry.Gpu != nullptr;
    // The old size is subtracted before the new one is added. If the new mesh is empty, the entry
    // simply ends without GPU buffers.
    DropGpu(entry);
    if (!completion.Mesh->IsEmpty()) {
        entry.Gpu = std::make_unique<ChunkMeshGpu>(*completion.Mesh);
        m_residentBytes += entry.Gpu->ByteSize();
        // A re-mesh does not fade in again.
        if (!hadGpu)
            entry.FadeStart = m_nowSeconds;
    }
    entry.Lights = completion.Mesh->Lights;
    entry.MicroProps = completion.Mesh->MicroProps;
    entry.Failed = completion.Failed;
    // Only the change from pending to done raises the count, so a second completion for the same
    // chunk is not counted twice.
    if (entry.Pending) {
        entry.Pending = false;
        ++m_meshedCount;
    }
    ++m_meshCompletedTotal;
    ++m_contentVersion;
}

// Tests the scan box grown by one chunk on each side. With h = 8 an X offset of 9 is still inside
// and 10 is not, so stepping back and forth over a chunk border does not discard and re-request
// the edge.
bool ChunkRenderManager::InsideRing(const Coord& c, const Coord& eyeChunk, std::int32_t h, std::int32_t d) const
{
    const std::int64_t dx = static_cast<std::int64_t>(c.X) - eyeChunk.X;
    const std::int64_t dy = static_cast<std::int64_t>(c.Y) - eyeChunk.Y;
    const std::int64_t dz = static_cast<std::int64_t>(c.Z) - eyeChunk.Z;
    return std::abs(dx) <= h + 1 && std::abs(dz) <= h + 1 && dy <= m_verticalUp + 1 && -dy <= d + 1;
}

void ChunkRenderManager::DropGpu(Entry& entry)
{
    if (entry.Gpu == nullptr)
        return;
    // The size has to be read while the object still exists. Every release in this class goes
    // through here, which keeps m_residentBytes equal to the sum over the entries.
    m_residentBytes -= entry.Gpu->ByteSize();
    entry.Gpu->Dispose();
    entry.Gpu.reset();
}

// Releases what an entry holds but leaves it in the map: the caller is iterating over the map and
// erases afterwards.
void ChunkRenderManager::Forget(const Coord& coord, Entry& entry)
{
    DropGpu(entry);
    if (entry.Pending)
        m_scheduler.Cancel(coord);
    else
        --m_meshedCount;
}

void ChunkRenderManager::SweepAndBudget(const Coord& eyeChunk, std::int32_t h, std::int32_t d)
{
    m_removals.clear();
    m_keptCount = 0;
    for (auto& [coord, entry] : m_entries) {
        if (InsideRing(coord, eyeChunk, h, d)) {
            entry.Kept = false;
        } else if (entry.Gpu != nullptr) {
            // Outside the ring but already uploaded: it stays resident in case the eye returns,
            // while the opaque and shadow passes skip it. Without a mesh there is nothing worth
            // keeping, so the entry goes.
            entry.Kept = true;
            ++m_keptCount;
        } else {
            if (entry.Pending)
                m_scheduler.Cancel(coord);
            else
                --m_meshedCount;
            // Collected first, since erasing inside the loop would invalidate its iterator.
            m_removals.push_back(coord);
        }
    }
    for (const Coord& c : m_removals)
        m_entries.erase(c);
    if (!m_removals.empty())
        ++m_contentVersion;

    // Only kept entries are candidates below. If the chunks inside the ring exceed the budget by
    // themselves, the total stays above it.
    if (m_residentBytes <= VramBudgetBytes)
        return;
    struct Candidate {
        Coord Position;
        std::int64_t DistanceSquared;
        std::int64_t LastSeen;
    };
    std::vector<Candidate> candidates;
    for (const auto& [coord, entry] : m_entries)
        if (entry.Kept && entry.Gpu != nullptr)
            candidates.push_back({coord, RenderOrder::ChunkDistanceSquared(coord, eyeChunk), entry.LastSeen});
    // Asking EvictBefore in both directions detects ties, and the coordinate settles them. The
    // eviction order then does not depend on the map's iteration order.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (RenderOrder::EvictBefore(a.DistanceSquared, a.LastSeen, b.DistanceSquared, b.LastSeen))
            return true;
        if (RenderOrder::EvictBefore(b.DistanceSquared, b.LastSeen, a.DistanceSquared, a.LastSeen))
            return false;
        return Coord::Compare(a.Position, b.Position) < 0;
    });
    for (const Candidate& candidate : candidates) {
        // With a budget of 100, 130 resident and three candidates of 20, the first two go (110,
        // then 90) and the third stays.
        if (m_residentBytes <= VramBudgetBytes)
            break;
        const auto it = m_entries.find(candidate.Position);
        DropGpu(it->second);
        --m_meshedCount;
        --m_keptCount;
        ++m_budgetEvictedTotal;
        m_entries.erase(it);
        ++m_contentVersion;
    }
}

void ChunkRenderManager::EvictOutsideResumeRing(const Coord& eyeChunk)
{
    m_removals.clear();
    for (auto& [coord, entry] : m_entries) {
        if (Chebyshev(coord, eyeChunk) <= ResumeRing)
            continue;
        // No sweep runs while suspended, so the kept count is corrected by hand instead of being
        // recounted.
        if (entry.Kept)
            --m_keptCount;
        Forget(coord, entry);
        m_removals.push_back(coord);
    }
    for (const Coord& c : m_removals)
        m_entries.erase(c);
    if (!m_removals.empty()) {
        m_resumeRingEvicted += static_cast<std::int64_t>(m_removals.size());
        ++m_contentVersion;
        m_rescanNeeded = true;
    }
}

// Called when a chunk's content has changed. A chunk without an entry needs nothing, as it will be
// read fresh when a scan first requests it.
void ChunkRenderManager::Invalidate(const Coord& coord)
{
    const auto it = m_entries.find(coord);
    if (it == m_entries.end())
        return;
    m_rescanNeeded = true;
    ++m_contentVersion;
    Entry& entry = it->second;
    // A kept chunk is not drawn, so re-meshing it would be wasted work. It is dropped, and a scan
    // requests it again once it is back in the box.
    if (entry.Kept) {
        --m_keptCount;
        DropGpu(entry);
        if (!entry.Pending)
            --m_meshedCount;
        m_scheduler.Cancel(coord);
        m_entries.erase(it);
        return;
    }
    // The old mesh stays drawn until the new one is integrated.
    if (!entry.Pending) {
        // IsProcessed gives false from here until the new mesh arrives, although the old one is
        // still drawn.
        entry.Pending = true;
        --m_meshedCount;
    }
    // Requested even if the entry was already pending, because a job in progress may have read the
    // chunk before the change.
    m_scheduler.TryEnqueue(coord);
}

void ChunkRenderManager::StressRemesh(std::int32_t n)
{
    if (n <= 0)
        return;
    m_stress.clear();
    // Coordinates are copied out because Invalidate can erase entries while the loop below runs.
    for (const auto& [coord, entry] : m_entries)
        if (!entry.Pending)
            m_stress.push_back(coord);
    if (m_stress.empty())
        return;
    // Sorting gives the cursor a stable sequence. It carries on between calls: with 5 unchanged
    // chunks, n = 2 and a cursor at 0, the indices are 0 and 1, then 2 and 3, then 4 and 0.
    std::sort(m_stress.begin(), m_stress.end());
    for (std::int32_t i = 0; i < n; ++i) {
        const std::size_t index = static_cast<std::size_t>(m_stressCursor++ % static_cast<std::int64_t>(m_stress.size()));
        Invalidate(m_stress[index]);
    }
}

bool ChunkRenderManager::IsProcessed(const Coord& coord) const
{
    const auto it = m_entries.find(coord);
    // Also true for chunks that came out empty or failed, since both clear the pending mark.
    return it != m_entries.end() && !it->second.Pending;
}

// The pointer is valid only until the entry is erased, which Update and Invalidate can do.
const ChunkRenderManager::Entry* ChunkRenderManager::Find(const Coord& coord) const
{
    const auto it = m_entries.find(coord);
    return it == m_entries.end() ? nullptr : &it->second;
}

void ChunkRenderManager::Dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    // The threads use the scheduler and the completion queue, so they must have ended before
    // anything is torn down. The GL objects released next need the context to be still current.
    m_workers->Join();
    for (auto& [coord, entry] : m_entries)
        DropGpu(entry);
    m_entries.clear();
    m_staged.clear();
    m_visible.clear();
    m_chunkProgram.reset();
    m_depthProgram.reset();
    m_palette.reset();
    m_scheduler.Dispose();
}

void ChunkRenderManager::RenderShadowDepth(const glm::mat4& lightViewProj, const glm::dvec3& eye, float radius)
{
    ShaderProgram& program = *m_depthProgram;
    glUseProgram(program.Handle());
    glUniformMatrix4fv(program.Location("uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProj));
    // Compares squared distances from the eye to the chunk's centre. The centre is at most about
    // 27.7 from a corner (16 x the square root of 3), so a margin of 32 loses no chunk that
    // reaches into the radius. For radius 100 the limit is 132 squared, 17,424.
    const float reach = (radius + 32.0f) * (radius + 32.0f);
    const std::int32_t origin = program.Location("uChunkOrigin");
    for (const auto& [coord, entry] : m_entries) {
        if (entry.Gpu == nullptr || entry.Gpu->OpaqueIndexCount() == 0 || entry.Kept)
            continue;
        const glm::vec3 rel = Relative(coord, eye);
        if (LengthSquared(rel + glm::vec3(16.0f)) > reach)
            continue;
        glUniform3f(origin, rel.x, rel.y, rel.z);
        entry.Gpu->DrawOpaque();
    }
    glBindVertexArray(0);
}

float ChunkRenderManager::FadeAlpha(const Entry& entry) const
{
    // NaN marks an entry that has no fade start; it counts as fully visible.
    return std::isnan(entry.FadeStart) ? 1.0f : FadeRamp::FadeIn(m_nowSeconds - entry.FadeStart);
}

void ChunkRenderManager::RenderOpaque(const Frustum& frustum, const glm::dvec3& eye, const glm::mat4& viewProj,
                                      const SceneLighting& lighting, const FogSettings& fog, std::int32_t hour)
{
    m_visible.clear();
    for (auto& [coord, entry] : m_entries) {
        if (entry.Gpu == nullptr || entry.Kept)
            continue;
        const glm::vec3 rel = Relative(coord, eye);
        // The box is relative to the eye, so the frustum must come from a matrix that also has the
        // eye at the origin.
        if (frustum.IntersectsAabb(rel, rel + glm::vec3(32.0f)))
            m_visible.push_back({&entry, RenderOrder::ChunkCentreDistanceSquared(eye, coord), coord, rel});
    }
    m_visibleCount = static_cast<std::int32_t>(m_visible.size());
    // Nearest first, so that the depth test can reject hidden surfaces behind what is already
    // drawn. The later passes walk the same list backwards.
    std::sort(m_visible.begin(), m_visible.end(), [](const VisibleItem& a, const VisibleItem& b) {
        if (RenderOrder::AscendingNanFirst(a.DistanceSquared, b.DistanceSquared))
            return true;
        if (RenderOrder::AscendingNanFirst(b.DistanceSquared, a.DistanceSquared))
            return false;
        return Coord::Compare(a.Position, b.Position) < 0;
    });

    ShaderProgram& program = *m_chunkProgram;
    glUseProgram(program.Handle());
    m_palette->Bind(GL_TEXTURE0);
    glUniform1i(program.Location("uPalette"), 0);
    glUniformMatrix4fv(program.Location("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    lighting.Apply(program);
    UploadVec3(program, "uFogColor", fog.Color);
    glUniform1f(program.Location("uFogStart"), fog.Start);
    glUniform1f(program.Location("uFogEnd"), fog.End);
    // Uniforms keep their values in the program, and RenderTransparent uses the same one with its
    // own sheen.
    glUniform1f(program.Location("uFacadeSheen"), 0.0f);
    glUniform1i(program.Location("uRoomLightMat"), Core::Voxels::MaterialIds::RoomLight);
    glUniform1i(program.Location("uSimHour"), hour);
    glUniform1i(program.Location("uLitPermille"), LitWindows::LitPermille(hour));

    const float outer = static_cast<float>(EffectiveHorizontalRadius()) * 32.0f;
    const std::int32_t origin = program.Location("uChunkOrigin");
    const std::int32_t worldOrigin = program.Location("uChunkWorldOrigin");
    const std::int32_t fade = program.Location("uFadeAlpha");
    for (const VisibleItem& item : m_visible) {
        if (item.Chunk->Gpu->OpaqueIndexCount() == 0)
            continue;
        // Horizontal distance to the chunk's centre. Height is left out, so a whole column of
        // chunks fades alike at the outer edge.
        const float d = std::sqrt((item.Rel.x + 16.0f) * (item.Rel.x + 16.0f) + (item.Rel.z + 16.0f) * (item.Rel.z + 16.0f));
        const float detail = FadeRamp::DetailDistanceAlpha(d, outer, FadeRamp::DetailBand);
        // The stronger of the two fades wins: a distance value of 0.8 and an age value of 0.3 draw
        // at 0.3.
        const float alpha = std::min(detail, FadeAlpha(*item.Chunk));
        // Skips only this draw. The item stays in m_visible for the passes that follow.
        if (alpha <= MinDrawnAlpha)
            continue;
        glUniform3f(origin, item.Rel.x, item.Rel.y, item.Rel.z);
        const glm::vec3 world(Origin(item.Position));
        glUniform3f(worldOrigin, world.x, world.y, world.z);
        glUniform1f(fade, alpha);
        item.Chunk->Gpu->DrawOpaque();
    }
    // Reset because RenderTransparent draws with this program without setting the fade itself.
    glUniform1f(fade, 1.0f);
    glBindVertexArray(0);
    RebuildTileReadiness();
}

void ChunkRenderManager::RenderTransparent(bool facadeSheen, bool includeWater)
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Transparent surfaces are tested against depth but do not write it, so one pane does not
    // remove another behind it.
    glDepthMask(GL_FALSE);
    ShaderProgram& program = *m_chunkProgram;
    // The matrix, lighting and fog are not set again: they are still in the program from
    // RenderOpaque.
    glUseProgram(program.Handle());
    m_palette->Bind(GL_TEXTURE0);
    glUniform1i(program.Location("uPalette"), 0);
    glUniform1f(program.Location("uFacadeSheen"), facadeSheen ? 1.0f : 0.0f);
    const std::int32_t origin = program.Location("uChunkOrigin");
    // Reversed, the near-first list runs from far to near, the order that alpha blending needs.
    for (auto it = m_visible.rbegin(); it != m_visible.rend(); ++it) {
        const ChunkMeshGpu& gpu = *it->Chunk->Gpu;
        // With includeWater false, the water lists are left for RenderWater.
        const bool water = includeWater && gpu.WaterIndexCount() > 0;
        if (gpu.TransparentIndexCount() == 0 && !water)
            continue;
        glUniform3f(origin, it->Rel.x, it->Rel.y, it->Rel.z);
        gpu.DrawTransparent();
        if (water)
            gpu.DrawWater();
    }
    // Restored because a disabled depth mask would also stop later depth clears.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glUniform1f(program.Location("uFacadeSheen"), 0.0f);
    glBindVertexArray(0);
}

void ChunkRenderManager::RenderWater(WaterRenderer& water)
{
    glEnable(GL_BLEND);
    // The source factor of one means the shader must output colour already multiplied by alpha.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Both sides are drawn, so the surface can also be seen from below.
    glDisable(GL_CULL_FACE);
    ShaderProgram& program = water.Program();
    const std::int32_t origin = program.Location("uChunkOrigin");
    for (auto it = m_visible.rbegin(); it != m_visible.rend(); ++it) {
        const ChunkMeshGpu& gpu = *it->Chunk->Gpu;
        if (gpu.WaterIndexCount() == 0)
            continue;
        // glUniform3f writes to the program in use, so the water program must be current by the
        // time this loop runs.
        glUniform3f(origin, it->Rel.x, it->Rel.y, it->Rel.z);
        gpu.DrawWater();
    }
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

// Draws the transparent lists a second time with the water program switched to its glass mode, far
// to near and without writing depth.
void ChunkRenderManager::RenderGlassSsr(WaterRenderer& water)
{
    water.BeginGlassPass();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    ShaderProgram& program = water.Program();
    const std::int32_t origin = program.Location("uChunkOrigin");
    for (auto it = m_visible.rbegin(); it != m_visible.rend(); ++it) {
        const ChunkMeshGpu& gpu = *it->Chunk->Gpu;
        if (gpu.TransparentIndexCount() == 0)
            continue;
        glUniform3f(origin, it->Rel.x, it->Rel.y, it->Rel.z);
        gpu.DrawTransparent();
    }
    // Switched back so that a later water draw with this program does not run in glass mode.
    glUniform1f(program.Location("uGlassPass"), 0.0f);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

void ChunkRenderManager::CollectLights(const glm::dvec3& eye, float radius, std::int32_t hour,
                                       std::vector<PointLightCandidate>& output) const
{
    output.clear();
    const int permille = LitWindows::LitPermille(hour);
    // A coarse test on whole chunks, at twice the radius from their centre. The lights of the
    // remaining chunks are then tested one by one against the radius itself.
    const float reach = (2.0f * radius) * (2.0f * radius);
    for (const auto& [coord, entry] : m_entries) {
        if (entry.Lights.empty())
            continue;
        const glm::vec3 rel = Relative(coord, eye);
        if (LengthSquared(rel + glm::vec3(16.0f)) > reach)
            continue;
        for (const EmissiveLight& light : entry.Lights) {
            if (light.RoomLight) {
                // The same roll as the fragment stage makes for the fixture's faces.
                const std::int64_t x = static_cast<std::int64_t>(coord.X) * 32 + static_cast<std::int64_t>(std::floor(light.LocalPos.x));
                const std::int64_t y = static_cast<std::int64_t>(coord.Y) * 32 + static_cast<std::int64_t>(std::floor(light.LocalPos.y));
                const std::int64_t z = static_cast<std::int64_t>(coord.Z) * 32 + static_cast<std::int64_t>(std::floor(light.LocalPos.z));
                // With 250 permille, a hash ending in 249 is lit and one ending in 250 is dark;
                // with 0 nothing is lit. The hour is part of the hash, so the choice holds for the
                // hour and changes with the next.
                if (!(permille > 0 && LitWindows::Hash(x, y, z, static_cast<std::uint32_t>(hour)) % 1000u <
                                          static_cast<std::uint32_t>(permille)))
                    continue;
            }
            // Output positions are relative to the eye, like the chunk origins given to the
            // shaders, and hold for this eye only.
            const glm::vec3 p = rel + light.LocalPos;
            if (LengthSquared(p) <= radius * radius)
                output.push_back({light.Radius, p, light.Color});
        }
    }
}

void ChunkRenderManager::CollectMicroProps(const glm::dvec3& eye, float radius,
                                           std::vector<MicroPropFrameInstance>& output) const
{
    output.clear();
    // The same margin as in RenderShadowDepth, wide enough that no prop within the radius is lost
    // with its chunk.
    const float reach = (radius + 32.0f) * (radius + 32.0f);
    const float within = radius * radius;
    for (const auto& [coord, entry] : m_entries) {
        if (entry.MicroProps.empty())
            continue;
        const glm::vec3 rel = Relative(coord, eye);
        if (LengthSquared(rel + glm::vec3(16.0f)) > reach)
            continue;
        for (const MicroPropInstance& prop : entry.MicroProps) {
            const glm::vec3 p = rel + glm::vec3(prop.X, prop.Y, prop.Z);
            if (LengthSquared(p) <= within)
                output.push_back({prop.Material, prop.Rotation, prop.Variant, p});
        }
    }
}

// Gives each horizontal tile the lowest readiness of its chunks, at all heights. RenderOpaque runs
// it every time, because fades progress even when no entry changes.
void ChunkRenderManager::RebuildTileReadiness()
{
    m_tileReadiness.clear();
    for (const auto& [coord, entry] : m_entries) {
        if (entry.Kept)
            continue;
        // A failed chunk is processed but shows nothing: the vista must not step aside for it.
        float readiness = 1.0f;
        if (entry.Pending || entry.Failed)
            readiness = 0.0f;
        else if (entry.Gpu != nullptr && !std::isnan(entry.FadeStart))
            readiness = FadeAlpha(entry);
        // Floor division keeps negative tiles apart: chunk X -1 starts at voxel -32 and belongs to
        // tile -1, where truncation could put it in tile 0.
        const TileKey key{Core::FloorDiv(static_cast<std::int64_t>(coord.X) * 32, TileVoxels),
                          Core::FloorDiv(static_cast<std::int64_t>(coord.Z) * 32, TileVoxels)};
        // Chunks at 1.0, 0.4 and 1.0 leave the tile at 0.4, and a single pending one holds it at
        // 0. An empty chunk that was processed counts as 1.
        const auto [it, added] = m_tileReadiness.try_emplace(key, readiness);
        if (!added)
            it->second = std::min(it->second, readiness);
    }
}

float ChunkRenderManager::TileDetailReadiness(std::int64_t tileX, std::int64_t tileZ) const
{
    const auto it = m_tileReadiness.find({tileX, tileZ});
    // A tile without any counted chunk is not ready. The values are those of the last
    // RenderOpaque.
    return it == m_tileReadiness.end() ? 0.0f : it->second;
}

} // namespace Kestrelmoor::Client::Rendering
