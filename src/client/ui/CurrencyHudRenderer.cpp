#include "client/ui/CurrencyHudRenderer.hpp"

#include <fmt/format.h>

#include "client/ui/HudText.hpp"

namespace Kestrelmoor::Client {

std::string CurrencyHudRenderer::FormatCents(std::int64_t cents)
{
    // The magnitude as unsigned, so the most negative amount has one too.
    const std::uint64_t magnitude =
        cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    const std::string dollars = std::to_string(magnitude / 100);
    std::string grouped;
    for (std::size_t i = 0; i < dollars.size(); ++i) {
        if (i > 0 && (dollars.size() - i) % 3 == 0)
            grouped.push_back(',');
        grouped.push_back(dollars[i]);
    }
    return fmt::format("{}${}.{:02}", cents < 0 ? "-" : "", grouped, magnitude % 100);
}

std::string CurrencyHudRenderer::Label(std::int64_t cents)
{
    return "BALANCE " + FormatCents(cents);
}

HudRect CurrencyHudRenderer::PanelRect(int /*framebufferWidth*/, int framebufferHeight, std::int64_t cents)
{
    const auto length = static_cast<float>(HudText::Length(Label(cents)));
    return HudRect{16.0f, static_cast<float>(framebufferHeight) - 16.0f - PanelHeight,
                   HudText::Advance * TextScale * length + 24.0f, PanelHeight};
}

void CurrencyHudRenderer::Draw(HudBatch& hud, int framebufferWidth, int framebufferHeight,
                               std::optional<std::int64_t> balanceCents)
{
    if (!balanceCents)
        return;
    const HudRect panel = PanelRect(framebufferWidth, framebufferHeight, *balanceCents);
    hud.Quad(panel.X, panel.Y, panel.Width, panel.Height, PanelColor);
    hud.Text(panel.X + 12.0f, panel.Y + 7.0f, Label(*balanceCents), TextScale, TextColor);
}

} // namespace Kestrelmoor::Client
