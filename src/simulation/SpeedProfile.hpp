#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace Kestrelmoor::Simulation {

// The speed profile of one leg: nodes of (arc, speed in units per second, tick offset) between
// which the vehicle accelerates uniformly. Shared by the trains' legs and the loop vehicles'
// corner envelopes, which build it in the same three steps: nodes, acceleration limit, ticks.
class SpeedProfile {
public:
    // Nodes are never further apart than this when they are spread along a long run.
    static constexpr std::int64_t MaxNodeSpacing = 16384;

    // Appends a node at arc with speed. A node beyond the last one is preceded by evenly spaced
    // nodes (at most MaxNodeSpacing apart) at the speed fillSpeed(arc) gives for each; a node that
    // is not beyond the last one only lowers the last node's speed.
    template <typename FillSpeed>
    void AddNode(std::int64_t arc, std::int64_t speed, FillSpeed&& fillSpeed)
    {
        if (!m_arcs.empty() && arc <= m_arcs.back()) {
            m_speeds.back() = std::min(m_speeds.back(), speed);
            return;
        }
        if (!m_arcs.empty()) {
            const std::int64_t last = m_arcs.back();
            const std::int64_t count = (arc - last - 1) / MaxNodeSpacing;
            for (std::int64_t i = 1; i <= count; ++i) {
                const std::int64_t at =
                    last + static_cast<std::int64_t>(static_cast<__int128>(arc - last) * i / (count + 1));
                m_arcs.push_back(at);
                m_speeds.push_back(fillSpeed(at));
            }
        }
        m_arcs.push_back(arc);
        m_speeds.push_back(speed);
    }

    // Forward, then backward: no node is faster than uniform acceleration from its neighbour
    // allows, v^2 <= w^2 + twiceAcceleration * distance.
    void LimitAcceleration(std::int64_t twiceAcceleration);

    // Tick offsets of the nodes from the mean speed of each interval, at least one tick each.
    void ComputeTicks();

    // The arc reached the given number of ticks after the first node (clamped to the ends).
    std::int64_t ArcAt(std::int64_t ticks) const;

    std::span<const std::int64_t> Arcs() const { return m_arcs; }
    std::span<const std::int64_t> Ticks() const { return m_ticks; }
    std::span<const std::int64_t> Speeds() const { return m_speeds; }
    std::int64_t TotalTicks() const { return m_ticks.empty() ? 0 : m_ticks.back(); }

private:
    std::vector<std::int64_t> m_arcs;
    std::vector<std::int64_t> m_speeds;
    std::vector<std::int64_t> m_ticks;
};

} // namespace Kestrelmoor::Simulation
