#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "client/scene/ActorVisual.hpp"

namespace Kestrelmoor::Client::Scene {

// The scene's actors by id, enumerated in the order they were added: every search over the scene
// that keeps the first of equal candidates then gives the same answer on every machine and in
// every run. References stay valid until their actor is erased. Main thread.
class ActorTable {
public:
    using value_type = std::pair<const std::int64_t, ActorVisual>;
    using iterator = std::list<value_type>::iterator;
    using const_iterator = std::list<value_type>::const_iterator;

    ActorTable() = default;
    // A copy indexes its own nodes; a move keeps them (list nodes move with their list).
    ActorTable(const ActorTable& other) : m_items(other.m_items) { Reindex(); }
    ActorTable& operator=(const ActorTable& other)
    {
        if (this != &other) {
            ActorTable copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    ActorTable(ActorTable&&) noexcept = default;
    ActorTable& operator=(ActorTable&&) noexcept = default;

    iterator begin() { return m_items.begin(); }
    iterator end() { return m_items.end(); }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }
    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }

    iterator find(std::int64_t id)
    {
        const auto it = m_index.find(id);
        return it == m_index.end() ? m_items.end() : it->second;
    }
    const_iterator find(std::int64_t id) const
    {
        const auto it = m_index.find(id);
        return it == m_index.end() ? m_items.end() : const_iterator(it->second);
    }
    bool contains(std::int64_t id) const { return m_index.contains(id); }

    // The actor with the id, made with the kind (and appended) when absent.
    std::pair<iterator, bool> try_emplace(std::int64_t id, std::uint8_t kind)
    {
        if (const auto it = m_index.find(id); it != m_index.end())
            return {it->second, false};
        m_items.emplace_back(std::piecewise_construct, std::forward_as_tuple(id), std::forward_as_tuple(id, kind));
        const iterator added = std::prev(m_items.end());
        m_index.emplace(id, added);
        return {added, true};
    }

    // Removes the actor; returns how many were removed (0 or 1).
    std::size_t erase(std::int64_t id)
    {
        const auto it = m_index.find(id);
        if (it == m_index.end())
            return 0;
        m_items.erase(it->second);
        m_index.erase(it);
        return 1;
    }

private:
    void Reindex()
    {
        m_index.clear();
        for (auto it = m_items.begin(); it != m_items.end(); ++it)
            m_index.emplace(it->first, it);
    }

    std::list<value_type> m_items;
    std::unordered_map<std::int64_t, iterator> m_index;
};

} // namespace Kestrelmoor::Client::Scene
