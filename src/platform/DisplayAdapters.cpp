/*
 * Lists the graphics cards under a DRM directory that report their video memory, ordered by card
 * number. List keeps the entries whose names CardNumber accepts, then reads each card's device
 * directory: MemoryBytes decides whether the card is listed and Descriptor names it. An attribute
 * that cannot be read comes back as an empty optional, so it costs one card or one source of a
 * name, not the whole list.
 */
#include "platform/DisplayAdapters.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

namespace Kestrelmoor::Platform {

namespace {

// Sysfs attributes are a few bytes; anything longer is not what we look for.
constexpr std::streamsize MaxAttributeBytes = 4096;

// The result is a view into the caller's text and must not outlive it.
std::string_view Trimmed(std::string_view text)
{
    constexpr std::string_view Space = " \t\r\n";
    const auto first = text.find_first_not_of(Space);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(Space);
    return text.substr(first, last - first + 1);
}

std::optional<std::string> ReadAttribute(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(MaxAttributeBytes), '\0');
    in.read(text.data(), MaxAttributeBytes);
    text.resize(static_cast<std::size_t>(in.gcount()));
    // Reaching the end before the buffer is full sets eofbit and failbit, which is the normal case
    // here, so only bad() counts as an error.
    if (in.bad())
        return std::nullopt;
    return text;
}

// "card0" -> 0; connectors ("card0-DP-1"), render nodes and anything else -> none.
std::optional<std::int64_t> CardNumber(std::string_view name)
{
    constexpr std::string_view Prefix = "card";
    if (name.size() <= Prefix.size() || name.substr(0, Prefix.size()) != Prefix)
        return std::nullopt;
    const std::string_view digits = name.substr(Prefix.size());
    std::int64_t number = 0;
    // Parsing must use up the whole rest of the name: in "card0-DP-1" it stops at the first dash
    // and the entry is refused. from_chars also takes a minus sign, hence the test for negative
    // numbers.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size() || number < 0)
        return std::nullopt;
    return number;
}

std::optional<std::int64_t> MemoryBytes(const std::filesystem::path& device)
{
    const auto text = ReadAttribute(device / "mem_info_vram_total");
    if (!text)
        return std::nullopt;
    const std::string_view value = Trimmed(*text);
    std::int64_t bytes = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), bytes);
    // A reported size of 0 is treated like a missing attribute.
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || bytes < 1)
        return std::nullopt;
    return bytes;
}

// The value of KEY=value in a uevent file, or empty.
std::string UeventValue(std::string_view uevent, std::string_view key)
{
    std::istringstream lines{std::string(uevent)};
    std::string line;
    while (std::getline(lines, line)) {
        const std::string_view entry = Trimmed(line);
        // The entry must be longer than the key for the index to be valid, and the '=' keeps
        // DRIVER from matching a longer key that begins with it.
        if (entry.size() > key.size() && entry.substr(0, key.size()) == key && entry[key.size()] == '=')
            return std::string(Trimmed(entry.substr(key.size() + 1)));
    }
    return {};
}

std::string Descriptor(const std::filesystem::path& device, const std::string& cardName)
{
    if (const auto product = ReadAttribute(device / "product_name")) {
        const std::string_view name = Trimmed(*product);
        if (!name.empty())
            return std::string(name);
    }
    if (const auto uevent = ReadAttribute(device / "uevent")) {
        const std::string driver = UeventValue(*uevent, "DRIVER");
        const std::string pciId = UeventValue(*uevent, "PCI_ID");
        // One part is enough: with no driver, " 1234:5678" is trimmed to the id alone.
        if (!driver.empty() || !pciId.empty())
            return std::string(Trimmed(driver + " " + pciId));
    }
    return cardName;
}

} // namespace

std::vector<DisplayAdapter> DisplayAdapters::List(const std::filesystem::path& drmRoot)
{
    std::vector<std::pair<std::int64_t, std::string>> cards;
    // With an error code nothing is thrown for a missing root, which gives an empty list; an error
    // midway keeps the cards found so far.
    std::error_code error;
    std::filesystem::directory_iterator it(drmRoot, error);
    if (error)
        return {};
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        if (error)
            break;
        std::string name = it->path().filename().string();
        if (const auto number = CardNumber(name))
            cards.emplace_back(*number, std::move(name));
    }
    // Directory order is unspecified. Comparing the number first puts card2 before card10, which
    // sorting by name would not.
    std::sort(cards.begin(), cards.end());

    std::vector<DisplayAdapter> adapters;
    for (const auto& [number, name] : cards) {
        const std::filesystem::path device = drmRoot / name / "device";
        const auto bytes = MemoryBytes(device);
        if (!bytes)
            continue;
        adapters.push_back({Descriptor(device, name), *bytes});
    }
    return adapters;
}

} // namespace Kestrelmoor::Platform
