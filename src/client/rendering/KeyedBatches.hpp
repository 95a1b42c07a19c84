#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace Kestrelmoor::Client::Rendering {

// Per-model instance lists for instanced drawing: items are appended to the list of their model
// key, and the keys are remembered in the order of their first item. Clearing empties only the
// lists in use and keeps their storage for the next fill.
template <class T>
class KeyedBatches {
public:
    void Clear()
    {
        for (const std::uint32_t key : m_active)
            m_lists[key].clear();
        m_active.clear();
        m_total = 0;
        m_last = nullptr;
    }

    void Add(std::uint32_t key, const T& item)
    {
        if (m_last == nullptr || m_lastKey != key) {
            m_last = &m_lists[key];
            m_lastKey = key;
        }
        if (m_last->empty())
            m_active.push_back(key);
        m_last->push_back(item);
        ++m_total;
    }

    // The keys that hold items, in the order of their first item.
    std::span<const std::uint32_t> ActiveKeys() const { return m_active; }

    std::span<const T> ListOf(std::uint32_t key) const
    {
        const auto found = m_lists.find(key);
        return found == m_lists.end() ? std::span<const T>{} : std::span<const T>(found->second);
    }

    std::size_t Total() const { return m_total; }

private:
    // Node-based, so a list's address survives the insertion of other keys.
    std::unordered_map<std::uint32_t, std::vector<T>> m_lists;
    std::vector<std::uint32_t> m_active;
    std::size_t m_total = 0;
    std::vector<T>* m_last = nullptr;
    std::uint32_t m_lastKey = 0;
};

} // namespace Kestrelmoor::Client::Rendering
