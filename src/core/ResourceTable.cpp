/*
 * Looks up embedded resources by whole name or by name ending, scanning the table from the front
 * so that the first match wins. The returned entry is a copy, but its name and bytes still refer
 * to the table's storage.
 */
#include "core/ResourceTable.hpp"

namespace Kestrelmoor::Core {

namespace {

// Bytes outside A to Z pass unchanged, so non-ASCII letters must match byte for byte.
char FoldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b, NameMatch match)
{
    if (a.size() != b.size())
        return false;
    if (match == NameMatch::Ordinal)
        return a == b;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

} // namespace

std::optional<EmbeddedResource> ResourceTable::Find(std::string_view name, NameMatch match) const
{
    for (const EmbeddedResource& entry : m_entries)
        if (SameName(entry.Name, name, match))
            return entry;
    return std::nullopt;
}

std::optional<EmbeddedResource> ResourceTable::FindEndingWith(std::string_view suffix, NameMatch match) const
{
    // The size test must come first: the subtraction would wrap for a name shorter than the
    // suffix. An empty suffix matches the first entry.
    for (const EmbeddedResource& entry : m_entries)
        if (entry.Name.size() >= suffix.size() &&
            SameName(entry.Name.substr(entry.Name.size() - suffix.size()), suffix, match))
            return entry;
    return std::nullopt;
}

} // namespace Kestrelmoor::Core
