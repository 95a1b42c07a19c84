#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Kestrelmoor::WorldGen::Seams {

// Work that a memo computation hands to the threads waiting for its value.
//
// When several threads ask a fresh world for the same expensive value (a route's profile, a hub's
// towns) at once, one computes it and the others wait (ConcurrentTable). A computation whose work
// splits into independent items (the ground samples of a route, the towns around a hub) offers
// them with ForEach: the items run on the computing thread and on every thread that waits, at that
// moment, for a value this computation lies under, so the waiting threads work instead of sleeping.
//
// Why a helper cannot deadlock: a thread waiting for value K helps only items offered while K is
// being computed, so each item is part of K's own computation. Were an item to need something the
// helper holds (a value it is computing further down its own stack, or a lock), that thing would
// need K (the helper waits for K while holding it) and K would need it (through the item): a cycle
// that one thread alone would already run into. An item's result does not depend on the thread
// that runs it: the items are pure functions of the world, or write only their own output slots.
class SharedWork {
public:
    // The per-thread record that the tables note as the owner of the values a thread computes.
    struct Worker;

    // Runs body(i) once for every i in [0, count), on this thread and on the threads waiting for a
    // value this thread computes; returns when every item is done. An item's exception reaches the
    // caller (the first one thrown), once the items under way have finished.
    //
    // Each thread starts at an item of its own and goes round: threads that walk the same keys
    // apart from each other (the routes through neighbouring chunks, the geometries two scans
    // miss) each compute a different key first instead of queueing behind one another.
    static void ForEach(std::size_t count, const std::function<void(std::size_t)>& body);

    // Whether the calling thread is running an item for a computation it waits for. Such an item
    // runs on top of the thread's own unfinished work, so it must leave alone what that work keeps
    // per thread (a cache slot whose value the frames below still read).
    static bool Helping();
    // Keeps a value alive until the item the calling thread runs for another ends (see Helping).
    static void KeepUntilItemEnds(std::shared_ptr<const void> value);

    // The calling thread's record (made on first use, handed to a later thread when this one ends).
    static Worker& ThisWorker();

    // The ticket of a computation the calling thread starts now: items this thread offers from now
    // on lie under it, until it ends.
    static std::uint64_t StartComputation(Worker& worker) { return ++worker.Started; }

    // Waits until `state` no longer holds `computing`, meanwhile running items that `owner` offers
    // under its computation `ticket`; `waiting` counts the threads that wait for this state. The
    // owner stores the new state (sequentially consistent) and then calls Finished.
    static void HelpUntilChanged(Worker& owner, std::uint64_t ticket, const std::atomic<std::uint32_t>& state,
                                 std::uint32_t computing, std::atomic<std::uint32_t>& waiting);

    // Wakes the threads waiting in HelpUntilChanged for a state of `owner` that has changed.
    static void Finished(Worker& owner, const std::atomic<std::uint32_t>& waiting);

    // A computation that other threads may wait for outside a ConcurrentTable (a cache of its
    // own): made by the thread that starts it, waited for (helping it) by the others.
    class Claim {
    public:
        Claim() : m_owner(ThisWorker()), m_ticket(StartComputation(m_owner)) {}
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        // Returns once the owner called Done, having run the items it offered meanwhile.
        void Wait() { HelpUntilChanged(m_owner, m_ticket, m_state, Open, m_helpers); }
        // The owner's end of the computation, whether it succeeded or failed.
        void Done()
        {
            m_state.store(Closed);
            Finished(m_owner, m_helpers);
        }

    private:
        static constexpr std::uint32_t Open = 1, Closed = 0;
        Worker& m_owner;
        const std::uint64_t m_ticket;
        std::atomic<std::uint32_t> m_state{Open};
        std::atomic<std::uint32_t> m_helpers{0};
    };

    struct Batch {
        const std::function<void(std::size_t)>* Body = nullptr;
        std::size_t Count = 0;
        // The item taken first; the others follow round from it.
        std::size_t First = 0;
        // The owner's computations started before the batch was offered.
        std::uint64_t Ticket = 0;
        std::atomic<std::size_t> Next{0};
        // Items that helpers are running (changed under the owner's lock).
        std::size_t Running = 0;
        std::exception_ptr Error;
    };

    struct Worker {
        std::mutex Lock;
        // Signalled when a batch opens or an awaited value is done (for the helpers), and when a
        // batch's last running item ends (for the owner).
        std::condition_variable Changed, Drained;
        // The batches this thread offers, innermost last (under Lock).
        std::vector<Batch*> Open;
        // Threads in HelpUntilChanged on this record.
        std::atomic<std::uint32_t> Waiters{0};
        // Computations this thread has started; only the owning thread touches it.
        std::uint64_t Started = 0;
        // The record's place among all records, set once when it is made.
        std::size_t Index = 0;
    };
};

} // namespace Kestrelmoor::WorldGen::Seams
