#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <concepts>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "client/world/WorkFocus.hpp"
#include "core/Errors.hpp"

namespace Kestrelmoor::Client::World {

// The queue every background builder takes its work from. Producers offer keys as often as they
// like and each key is held once; consumers block until work exists and take the key that is best
// for the focus current at that moment, dropping keys that have gone stale on the way. It runs no
// work itself.
//
// The pending keys sit in one flat array (with a hash index for the one-entry-per-key rule and for
// cancels), so the take's scan over all of them walks contiguous memory. The callables default to
// std::function; owners whose formulas are fixed pass function-object types, which the scan inlines.
//
// A priority type that declares `static constexpr bool FocusOnly = true` promises that its answer
// depends on the key and the focus alone. Then nothing but a new focus can change the order of the
// pending keys, so the queue ranks them once per focus in a binary heap and a take pops the best
// instead of scanning: the keys offered since are ranked at the next take, and a focus with other
// bits ranks everything again. A staleness rule that makes the same promise is checked once per
// key and focus as well. A rule that reads its owner's state (a radius, a protected box) may hand
// that state over as a value: `State()` returns it (comparable with ==) and `(key, focus, state)`
// answers from the three alone. Such a rule is read once per take for the state and checked once
// per key, focus and state; a key found fresh is checked again only when the focus or the state
// has changed. Any other rule is still checked over every pending key at every take, so it drops
// exactly what the scan would.
// Either way the key taken is the one the scan finds: the least by priority, NaN last, then by the
// tie-break.
template <typename K, typename PriorityFn = std::function<float(const K&, const WorkFocus&)>, // lower is taken first
          typename StaleFn = std::function<bool(const K&, const WorkFocus&)>,                 // true drops the key
          typename TieBreakFn = std::function<int(const K&, const K&)>,                       // orders equal priorities
          typename Hash = std::hash<K>>
class WorkScheduler {
public:
    static constexpr int NoTimeout = -1;
    static constexpr std::int64_t MaxPermits = 2147483647;

    WorkScheduler(PriorityFn priority, StaleFn isStale, TieBreakFn tieBreak)
        : m_priority(std::move(priority)),
          m_isStale(std::move(isStale)),
          m_tieBreak(std::move(tieBreak)),
          m_focus(std::make_shared<const WorkFocus>())
    {
        ThrowIfNull(m_priority, "priority");
        ThrowIfNull(m_isStale, "isStale");
        ThrowIfNull(m_tieBreak, "tieBreak");
    }

    ~WorkScheduler() { Dispose(); }
    WorkScheduler(const WorkScheduler&) = delete;
    WorkScheduler& operator=(const WorkScheduler&) = delete;

    // The focus priorities and staleness are measured from; replaced as a whole, never changed in
    // place, so a consumer reads one consistent record without the queue's lock.
    WorkFocusPtr Focus() const
    {
        std::lock_guard lock(m_focusMutex);
        return m_focus;
    }

    void SetFocus(const WorkFocus& focus)
    {
        auto record = std::make_shared<const WorkFocus>(focus);
        std::lock_guard lock(m_focusMutex);
        m_focus = std::move(record);
    }

    // Adds the key unless it is already pending (or the queue is shut down); one permit per key
    // accepted.
    bool TryEnqueue(const K& key)
    {
        if (m_disposed.load(std::memory_order_acquire))
            return false;
        {
            std::lock_guard lock(m_mutex);
            if (!m_index.try_emplace(key, m_keys.size()).second)
                return false;
            m_keys.push_back(key);
            if constexpr (Ranked)
                NoteOfferedLocked(key);
        }
        m_enqueuedTotal.fetch_add(1, std::memory_order_relaxed);
        Release(1);
        return true;
    }

    // Removes a pending key; whether it was pending. The key's permit stays: a consumer it wakes
    // finds nothing for it and waits again.
    bool Cancel(const K& key)
    {
        std::lock_guard lock(m_mutex);
        return RemoveLocked(key);
    }

    // Drops every pending key, handing them to `sink` when one is given; the number dropped.
    std::int32_t FlushPending(std::vector<K>* sink = nullptr)
    {
        std::size_t count = 0;
        {
            std::lock_guard lock(m_mutex);
            count = m_keys.size();
            if (count == 0)
                return 0;
            if (sink != nullptr)
                sink->insert(sink->end(), m_keys.begin(), m_keys.end());
            m_keys.clear();
            m_index.clear();
            ClearRankingLocked();
        }
        m_flushedTotal.fetch_add(static_cast<std::int64_t>(count), std::memory_order_relaxed);
        return static_cast<std::int32_t>(count);
    }

    std::int32_t PendingCount() const
    {
        std::lock_guard lock(m_mutex);
        return static_cast<std::int32_t>(m_keys.size());
    }

    // Takes the best pending key, waiting up to `timeoutMs` for each permit (NoTimeout waits
    // without limit). False when a wait times out or the queue is shut down; `key` is then K{}.
    bool TryDequeue(K& key, int timeoutMs = NoTimeout)
    {
        if (timeoutMs < NoTimeout)
            throw Core::ArgumentOutOfRangeError("The timeout must be -1 or a number of milliseconds.", "timeoutMs",
                                                timeoutMs);
        for (;;) {
            if (!Acquire(timeoutMs)) {
                key = K{};
                return false;
            }
            if (m_disposed.load(std::memory_order_acquire)) {
                // Pass the shutdown on to the next waiting consumer.
                Release(1);
                key = K{};
                return false;
            }
            const WorkFocusPtr focus = Focus();
            std::unique_lock lock(m_mutex);
            bool found = false;
            K taken{};
            if constexpr (Ranked) {
                found = TakeRankedLocked(*focus, taken);
            } else {
                const std::size_t best = ScanLocked(*focus);
                found = best != NoIndex;
                if (found)
                    taken = m_keys[best];
                DropScratchLocked();
            }
            if (!found)
                continue; // a leftover permit of a cancelled, flushed or stale key: wait again
            RemoveLocked(taken);
            lock.unlock();
            m_dequeuedTotal.fetch_add(1, std::memory_order_relaxed);
            key = taken;
            return true;
        }
    }

    // Wakes one consumer, which sees the shutdown and passes it on, so every consumer leaves its
    // loop; offers are refused from now on. Owners call it before joining their threads.
    void Shutdown()
    {
        if (m_disposed.exchange(true, std::memory_order_acq_rel))
            return;
        Release(1);
    }

    // Shuts down (when not yet done) and drops what is pending. Owners call it only after their
    // consumer threads have ended.
    void Dispose()
    {
        Shutdown();
        std::lock_guard lock(m_mutex);
        m_keys.clear();
        m_index.clear();
        m_scratch.clear();
        ClearRankingLocked();
    }

    bool IsShutDown() const { return m_disposed.load(std::memory_order_acquire); }

    std::int64_t EnqueuedTotal() const { return m_enqueuedTotal.load(std::memory_order_relaxed); }
    std::int64_t DequeuedTotal() const { return m_dequeuedTotal.load(std::memory_order_relaxed); }
    std::int64_t DitchedTotal() const { return m_ditchedTotal.load(std::memory_order_relaxed); }
    std::int64_t FlushedTotal() const { return m_flushedTotal.load(std::memory_order_relaxed); }

private:
    static constexpr std::size_t NoIndex = std::numeric_limits<std::size_t>::max();

    template <typename Fn>
    static constexpr bool IsFocusOnly = requires { requires Fn::FocusOnly; };
    // Whether the pending keys are ranked in a heap per focus rather than scanned at each take.
    static constexpr bool Ranked = IsFocusOnly<PriorityFn>;
    // Whether a key found fresh under a focus stays fresh until the focus changes.
    static constexpr bool StaleByFocusOnly = Ranked && IsFocusOnly<StaleFn>;
    // Whether the staleness rule hands over the owner state it reads, so that a key found fresh
    // under a focus and a state stays fresh until one of them changes.
    static constexpr bool StaleByState =
        Ranked && !StaleByFocusOnly && requires(const StaleFn& f, const K& k, const WorkFocus& w)
    {
        {
            f.State() == f.State()
            } -> std::convertible_to<bool>;
        {
            f(k, w, f.State())
            } -> std::convertible_to<bool>;
    };
    template <typename Fn, bool HasState>
    struct StateOf {
        using Type = std::monostate;
    };
    template <typename Fn>
    struct StateOf<Fn, true> {
        using Type = decltype(std::declval<const Fn&>().State());
    };
    using StaleState = typename StateOf<StaleFn, StaleByState>::Type;

    // The staleness of a key under a focus and, for a rule that hands over its state, the state
    // read at the start of the take.
    bool IsStaleUnder(const K& key, const WorkFocus& focus, const StaleState& state) const
    {
        if constexpr (StaleByState)
            return m_isStale(key, focus, state);
        else
            return m_isStale(key, focus);
    }

    struct RankedKey {
        float Priority;
        K Key;
    };

    // An empty std::function or a null function pointer; function objects cannot be null.
    template <typename Fn>
    static void ThrowIfNull(const Fn& fn, const char* name)
    {
        if constexpr (std::is_pointer_v<Fn> || requires { fn.target_type(); }) {
            if (!fn)
                throw Core::ArgumentNullError(name);
        }
    }

    // One pass over the pending keys: the stale ones into the scratch list, the index of the best
    // of the others (NoIndex when there is none).
    std::size_t ScanLocked(const WorkFocus& sharedFocus)
    {
        m_scratch.clear();
        // Local copies: nothing the loop writes can alias them, so what the inlined formulas derive
        // from the focus alone is worked out once per scan rather than once per key.
        const WorkFocus focus = sharedFocus;
        const K* const keys = m_keys.data();
        const std::size_t count = m_keys.size();
        std::size_t best = NoIndex;
        float bestPriority = std::numeric_limits<float>::infinity();
        for (std::size_t i = 0; i < count; ++i) {
            const K& key = keys[i];
            if (m_isStale(key, focus)) {
                m_scratch.push_back(key);
                continue;
            }
            const float p = m_priority(key, focus);
            if (best == NoIndex || Beats(p, bestPriority, key, keys[best])) {
                best = i;
                bestPriority = p;
            }
        }
        return best;
    }

    // Removes the keys of the scratch list and counts them as stale drops (a key listed twice,
    // as a ranked queue's newly offered keys may be, once).
    void DropScratchLocked()
    {
        if (m_scratch.empty())
            return;
        std::int64_t dropped = 0;
        for (const K& stale : m_scratch)
            dropped += RemoveLocked(stale) ? 1 : 0;
        m_ditchedTotal.fetch_add(dropped, std::memory_order_relaxed);
        m_scratch.clear();
    }

    // Two foci with the same bits give every key the same priority and staleness.
    static bool SameBits(const WorkFocus& a, const WorkFocus& b)
    {
        const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
        return bits(a.X) == bits(b.X) && bits(a.Y) == bits(b.Y) && bits(a.Z) == bits(b.Z) &&
               bits(a.ForwardX) == bits(b.ForwardX) && bits(a.ForwardY) == bits(b.ForwardY) &&
               bits(a.ForwardZ) == bits(b.ForwardZ);
    }

    // A newly pending key waits to be ranked at the next take. When offers and cancels pile up
    // far beyond what is pending without a take, the ranking is dropped and redone from scratch.
    void NoteOfferedLocked(const K& key)
    {
        if (!m_rankedValid)
            return;
        m_unranked.push_back(key);
        if (m_unranked.size() > 2 * m_keys.size() + 64)
            ClearRankingLocked();
    }

    void ClearRankingLocked()
    {
        m_rankedValid = false;
        m_heap.clear();
        m_unranked.clear();
    }

    // std::push_heap and friends keep the greatest first; the best key must come first.
    bool HeapLess(const RankedKey& a, const RankedKey& b) const
    {
        return Beats(b.Priority, a.Priority, b.Key, a.Key);
    }

    void PushRankedLocked(const K& key, const WorkFocus& focus)
    {
        m_heap.push_back({m_priority(key, focus), key});
        std::push_heap(m_heap.begin(), m_heap.end(), [this](const RankedKey& a, const RankedKey& b) {
            return HeapLess(a, b);
        });
    }

    // Ranks every pending key for the focus: the stale ones into the scratch list, the others
    // into a new heap.
    void RankAllLocked(const WorkFocus& focus, const StaleState& state)
    {
        m_scratch.clear();
        m_heap.clear();
        m_unranked.clear();
        const K* const keys = m_keys.data();
        const std::size_t count = m_keys.size();
        for (std::size_t i = 0; i < count; ++i) {
            const K& key = keys[i];
            if (IsStaleUnder(key, focus, state))
                m_scratch.push_back(key);
            else
                m_heap.push_back({m_priority(key, focus), key});
        }
        std::make_heap(m_heap.begin(), m_heap.end(),
                       [this](const RankedKey& a, const RankedKey& b) { return HeapLess(a, b); });
        m_rankedFocus = focus;
        m_rankedState = state;
        m_rankedValid = true;
    }

    // The take of a ranked queue. The heap may still hold keys that left the pending set since
    // they were ranked (taken, cancelled, flushed or stale); they are skipped as they come up. A
    // key that left and came back is ranked again with the same priority, so whichever of its
    // entries comes up first stands for it.
    bool TakeRankedLocked(const WorkFocus& sharedFocus, K& taken)
    {
        const WorkFocus focus = sharedFocus;
        StaleState state{};
        if constexpr (StaleByState)
            state = m_isStale.State();
        if (!m_rankedValid || !SameBits(focus, m_rankedFocus) || m_heap.size() > 2 * m_keys.size() + 64) {
            RankAllLocked(focus, state);
            DropScratchLocked();
        } else {
            m_scratch.clear();
            bool sameState = StaleByFocusOnly;
            if constexpr (StaleByState)
                sameState = state == m_rankedState;
            if (sameState) {
                for (const K& key : m_unranked)
                    if (m_index.contains(key) && IsStaleUnder(key, focus, state))
                        m_scratch.push_back(key);
            } else {
                for (const K& key : m_keys)
                    if (IsStaleUnder(key, focus, state))
                        m_scratch.push_back(key);
                m_rankedState = state;
            }
            DropScratchLocked();
            for (const K& key : m_unranked)
                if (m_index.contains(key))
                    PushRankedLocked(key, focus);
            m_unranked.clear();
        }
        const auto less = [this](const RankedKey& a, const RankedKey& b) { return HeapLess(a, b); };
        while (!m_heap.empty()) {
            std::pop_heap(m_heap.begin(), m_heap.end(), less);
            const K key = std::move(m_heap.back().Key);
            m_heap.pop_back();
            if (m_index.contains(key)) {
                taken = key;
                return true;
            }
        }
        return false;
    }

    // Priorities are ordered ascending with every NaN after +infinity, and equal ones (two NaNs
    // included) by the tie-break: a key whose priority cannot be computed neither jumps the queue
    // nor stalls it.
    bool Beats(float p, float bestPriority, const K& key, const K& bestKey) const
    {
        if (p < bestPriority)
            return true;
        if (p == bestPriority)
            return m_tieBreak(key, bestKey) < 0;
        const bool bestNaN = std::isnan(bestPriority);
        if (std::isnan(p))
            return bestNaN && m_tieBreak(key, bestKey) < 0;
        return bestNaN;
    }

    // Swap-removes a key from the flat array, keeping the index in step.
    bool RemoveLocked(const K& key)
    {
        const auto it = m_index.find(key);
        if (it == m_index.end())
            return false;
        const std::size_t slot = it->second;
        m_index.erase(it);
        const std::size_t last = m_keys.size() - 1;
        if (slot != last) {
            m_keys[slot] = std::move(m_keys[last]);
            m_index[m_keys[slot]] = slot;
        }
        m_keys.pop_back();
        return true;
    }

    void Release(std::int64_t count)
    {
        {
            std::lock_guard lock(m_signalMutex);
            // Permits beyond the maximum only mean more empty wake-ups; they are not kept.
            m_permits = std::min(MaxPermits, m_permits + count);
        }
        m_signal.notify_one();
    }

    bool Acquire(int timeoutMs)
    {
        std::unique_lock lock(m_signalMutex);
        const auto available = [this] { return m_permits > 0; };
        if (timeoutMs == NoTimeout)
            m_signal.wait(lock, available);
        else if (!m_signal.wait_for(lock, std::chrono::milliseconds(timeoutMs), available))
            return false;
        --m_permits;
        return true;
    }

    PriorityFn m_priority;
    StaleFn m_isStale;
    TieBreakFn m_tieBreak;

    mutable std::mutex m_mutex; // guards the pending keys, their index and the scratch list
    std::vector<K> m_keys;
    std::unordered_map<K, std::size_t, Hash> m_index;
    std::vector<K> m_scratch;
    // Ranked queues only: the heap of the keys ranked for m_rankedFocus, best first, and the keys
    // offered since, not yet ranked.
    std::vector<RankedKey> m_heap;
    std::vector<K> m_unranked;
    WorkFocus m_rankedFocus;
    // The state the pending keys were last checked under, for a rule that hands over its state.
    [[no_unique_address]] StaleState m_rankedState{};
    bool m_rankedValid = false;

    mutable std::mutex m_focusMutex; // held only to copy or replace the focus reference
    WorkFocusPtr m_focus;

    std::mutex m_signalMutex;
    std::condition_variable m_signal;
    std::int64_t m_permits = 0;

    std::atomic<bool> m_disposed{false};
    std::atomic<std::int64_t> m_enqueuedTotal{0};
    std::atomic<std::int64_t> m_dequeuedTotal{0};
    std::atomic<std::int64_t> m_ditchedTotal{0};
    std::atomic<std::int64_t> m_flushedTotal{0};
};

} // namespace Kestrelmoor::Client::World
