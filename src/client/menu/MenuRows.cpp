/*
 * Builds the drawn rows of the shown page from the model and the settings, without changing
 * either. Build picks one function per page; each returns its rows in display order, with the ids
 * that MenuModel::Items lists for that page. The two lists are written separately, so a row added,
 * removed or moved here needs the same change there, or the selection index will point at a
 * different row. Text that comes from the host field, the identity or the server records goes
 * through Upper before it is drawn.
 */
#include "client/menu/MenuRows.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "client/audio/VolumeSteps.hpp"
#include "client/state/ClientIdentity.hpp"
#include "client/state/ClientSettings.hpp"
#include "client/state/ServerRecord.hpp"
#include "client/text/HudText.hpp"

namespace Kestrelmoor::Client {

namespace {

using OptionalText = std::optional<std::string>;

const char* OnOff(bool value)
{
    return value ? "ON" : "OFF";
}

std::string Stepper(std::string_view value)
{
    return fmt::format("< {} >", value);
}

// A whole number as the "0" format writes it: halves away from zero, never "-0".
std::string WholeNumber(double value)
{
    // The format alone rounds halves to even and would write 2.5 as "2"; std::round makes it 3
    // first. Rounding -0.3 gives -0.0, which adding 0.0 turns into plain 0.
    return fmt::format("{:.0f}", std::round(value) + 0.0);
}

// The id and caption are copied, so they may be views of temporaries such as a freshly formatted
// "recent-0".
MenuRow Row(std::string_view id, std::string_view label, OptionalText value = std::nullopt,
            OptionalText hint = std::nullopt)
{
    return MenuRow{std::string(id), std::string(label), std::move(value), std::move(hint)};
}

// The on/off rows of the graphics page after the field of view, in display order.
struct MenuToggleRow {
    std::string_view Id;
    std::string_view Label;
    // A pointer to member, so that one loop can read a different switch of the same settings
    // object for each row.
    bool ClientSettings::*Setting;
    std::string_view Hint; // empty: none
};

// The ids and their order repeat the stretch of MenuModel::GraphicsItems between "fov" and
// "memory-budget".
constexpr std::array<MenuToggleRow, 6> GraphicsToggleRows = {{
    {"fxaa", "FXAA ANTI-ALIASING", &ClientSettings::Fxaa, ""},
    {"bloom", "BLOOM", &ClientSettings::Bloom, "SOFT GLOW ON BRIGHT HIGHLIGHTS"},
    {"god-rays", "GOD RAYS", &ClientSettings::GodRays, "SUNLIGHT SHAFTS FROM THE SKY + WATER"},
    {"sharpen", "SHARPENING", &ClientSettings::Sharpen, "CRISPENS THE FINAL IMAGE"},
    {"color-grade", "COLOUR GRADING", &ClientSettings::ColorGrade, "TIME-OF-DAY TINT + VIGNETTE (TONEMAP STAYS)"},
    {"ambient-occlusion", "AMBIENT OCCLUSION", &ClientSettings::AmbientOcclusion,
     "CONTACT SHADOWING IN CREVICES (SSAO)"},
}};

// One volume row of the audio page: its id, its caption and the setting whose level it shows.
struct MenuVolumeRow {
    std::string_view Id;
    std::string_view Label;
    double ClientSettings::*Setting;
};

// Same ids and order as MenuModel::AudioItems, whose closing "back" AudioRows adds itself.
constexpr std::array<MenuVolumeRow, 4> AudioVolumeRows = {{
    {"vol-master", "MASTER VOLUME", &ClientSettings::VolumeMaster},
    {"vol-sfx", "SFX VOLUME", &ClientSettings::VolumeSfx},
    {"vol-ambient", "AMBIENT VOLUME", &ClientSettings::VolumeAmbient},
    {"vol-ui", "UI VOLUME", &ClientSettings::VolumeUi},
}};

std::vector<MenuRow> MainRows(const MenuRows::Context& c)
{
    // Stays empty while there is no identity or it has no name. The row is still listed, just
    // without a value, so the rows keep their positions.
    OptionalText name;
    if (c.Identity != nullptr && c.Identity->Name)
        name = MenuRows::Upper(*c.Identity->Name);
    return {
        Row("play", "PLAY", MenuRows::Upper(c.Model.HostText)),
        Row("connect", "CONNECT TO..."),
        Row("options", "OPTIONS"),
        Row("regen-name", "REGENERATE NAME", std::move(name)),
        Row("about", "ABOUT / CREDITS"),
        Row("quit", "QUIT"),
    };
}

std::vector<MenuRow> OptionsRows(const MenuRows::Context& c)
{
    // When forced off, the row shows that state and the reason instead of the stored setting,
    // which is left alone.
    const bool forcedOff = c.FastTravelForcedOff;
    return {
        Row("graphics", "GRAPHICS", std::nullopt, "RESOLUTION DETAIL, FOV, POST EFFECTS"),
        Row("audio", "AUDIO", std::nullopt, "MASTER, SFX, AMBIENT + UI VOLUMES"),
        Row("fast-travel", "FAST TRAVEL", forcedOff ? "OFF (ENV)" : OnOff(c.Settings.FastTravel),
            forcedOff ? OptionalText("KESTRELMOOR_FASTTRAVEL=0 OVERRIDES") : std::nullopt),
        Row("back", "BACK"),
    };
}

std::vector<MenuRow> ConnectRows(const MenuRows::Context& c)
{
    const MenuModel& m = c.Model;
    std::vector<MenuRow> rows;
    // The underscore stands for the cursor while the field is being edited; it is only drawn and
    // never enters HostText.
    rows.push_back(Row("host", "SERVER", MenuRows::Upper(m.HostText) + (m.EditingHost ? "_" : ""),
                       m.EditingHost ? OptionalText("TYPE HOST:PORT, ENTER CONNECTS") : std::nullopt));
    // Bounded by both the model's count and the list, so a count larger than the list cannot read
    // past its end. std::cmp_less compares the signed count by value: a negative one gives no
    // rows, where a plain comparison would convert it to a huge unsigned number.
    for (std::size_t n = 0; std::cmp_less(n, m.RecentCount) && n < c.RecentServers.size(); ++n) {
        const ServerRecord& record = c.RecentServers[n];
        // The id carries the index into RecentServers, in the same form as MenuModel::ConnectItems
        // builds it. A record without an address still gets its row, with nothing after the
        // caption.
        rows.push_back(Row(fmt::format("recent-{}", n), "RECENT: " + MenuRows::Upper(record.HostPort.value_or("")),
                           std::nullopt, fmt::format("SEED {}", record.Seed)));
    }
    rows.push_back(Row("connect-go", "CONNECT"));
    rows.push_back(Row("back", "BACK"));
    return rows;
}

std::vector<MenuRow> PauseRows()
{
    return {
        Row("resume", "RESUME"),
        Row("quests", "QUESTS", std::nullopt, "VIEW + CHOOSE YOUR ACTIVE QUEST"),
        Row("options", "OPTIONS"),
        Row("return-to-menu", "RETURN TO MENU", std::nullopt, "DISCONNECTS FROM THE SERVER"),
    };
}

std::vector<MenuRow> AboutRows(const MenuRows::Context& c)
{
    // The drawing of the page sets AboutScrollMax, so the hint depends on the last layout: it
    // appears only when the credits did not fit.
    return {Row("back", "BACK", std::nullopt,
                c.Model.AboutScrollMax > 0 ? OptionalText("UP/DOWN SCROLL THE CREDITS") : std::nullopt)};
}

std::vector<MenuRow> GraphicsRows(const MenuRows::Context& c)
{
    const ClientSettings& s = c.Settings;
    std::vector<MenuRow> rows;
    // The stored distance is shown, not the running one; the hint lasts for as long as the two
    // differ.
    rows.push_back(Row("view-distance", "VIEW DISTANCE", Stepper(fmt::format("{}", s.ViewDistance)),
                       s.ViewDistance != c.RunningViewDistance ? OptionalText("APPLIES AT RESTART") : std::nullopt));
    // FovScale is a factor, so 0.85 reads "< 85% >".
    rows.push_back(Row("fov", "FIELD OF VIEW", Stepper(WholeNumber(s.FovScale * 100.0) + "%"),
                       "CONSTRAINS THE SHORTER SCREEN EDGE - APPLIES LIVE"));
    // An empty hint becomes none rather than an empty string, because a row with a hint is drawn
    // taller.
    for (const MenuToggleRow& toggle : GraphicsToggleRows)
        rows.push_back(Row(toggle.Id, toggle.Label, OnOff(s.*toggle.Setting),
                           toggle.Hint.empty() ? std::nullopt : OptionalText(toggle.Hint)));
    // No budget means AUTO. A set one is rounded for display only: 6.5 reads "< 7 GIB >" while the
    // setting stays 6.5.
    const std::optional<double>& budget = s.MemoryBudgetGiB;
    rows.push_back(Row("memory-budget", "MEMORY BUDGET", Stepper(budget ? WholeNumber(*budget) + " GIB" : "AUTO"),
                       budget ? "CACHES RESIZE LIVE" : "AUTO SIZING FULLY APPLIES AT RESTART"));
    rows.push_back(Row("back", "BACK"));
    return rows;
}

std::vector<MenuRow> AudioRows(const MenuRows::Context& c)
{
    std::vector<MenuRow> rows;
    for (const MenuVolumeRow& volume : AudioVolumeRows) {
        // Only the master row carries the warning, so it shows once and not under all four
        // volumes.
        const bool silentHint = c.SilentAudio && volume.Id == "vol-master";
        rows.push_back(Row(volume.Id, volume.Label, Stepper(Audio::VolumeSteps::Format(c.Settings.*volume.Setting)),
                           silentHint ? OptionalText("NO AUDIO DEVICE - RUNNING SILENT") : std::nullopt));
    }
    rows.push_back(Row("back", "BACK"));
    return rows;
}

} // namespace

std::vector<MenuRow> MenuRows::Build(const Context& context)
{
    // Main and None leave the switch and get the main rows. MenuModel::Items differs here: it
    // gives no ids for None.
    switch (context.Model.Screen) {
    case MenuScreen::Options: return OptionsRows(context);
    case MenuScreen::Connect: return ConnectRows(context);
    case MenuScreen::Pause: return PauseRows();
    case MenuScreen::About: return AboutRows(context);
    case MenuScreen::Graphics: return GraphicsRows(context);
    case MenuScreen::Audio: return AudioRows(context);
    case MenuScreen::Main:
    case MenuScreen::None: break;
    }
    return MainRows(context);
}

std::string MenuRows::Upper(std::string_view text)
{
    // Controls are removed first, on a copy; the loop then changes only the bytes a to z. It uses
    // no locale, and the bytes of non-ASCII UTF-8 characters pass through unchanged.
    std::string out = HudText::WithoutControls(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

} // namespace Kestrelmoor::Client
