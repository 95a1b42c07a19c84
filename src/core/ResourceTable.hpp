#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace Kestrelmoor::Core {

// One file carried inside the program: its resource name and its bytes (which live as long as
// the program).
struct EmbeddedResource {
    std::string_view Name;
    std::span<const std::uint8_t> Bytes;

    std::string_view Text() const { return {reinterpret_cast<const char*>(Bytes.data()), Bytes.size()}; }
};

// How resource names are compared: byte for byte, or with ASCII letters folded.
enum class NameMatch { Ordinal, IgnoreCase };

// The files a build embedded (cmake/EmbedResources.cmake generates the tables), in the order they
// were listed. Lookups never allocate.
class ResourceTable {
public:
    constexpr explicit ResourceTable(std::span<const EmbeddedResource> entries) : m_entries(entries) {}

    std::span<const EmbeddedResource> Entries() const { return m_entries; }

    // The resource of exactly this name.
    std::optional<EmbeddedResource> Find(std::string_view name, NameMatch match = NameMatch::Ordinal) const;
    // The first resource, in table order, whose name ends with the suffix.
    std::optional<EmbeddedResource> FindEndingWith(std::string_view suffix, NameMatch match = NameMatch::Ordinal) const;

private:
    std::span<const EmbeddedResource> m_entries;
};

} // namespace Kestrelmoor::Core
