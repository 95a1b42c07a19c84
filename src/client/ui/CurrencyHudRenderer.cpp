/*
 * Draws the balance panel at the lower left of the HUD, and nothing while the quest state has no
 * balance. PanelRect measures the same Label text that Draw writes, so the box widens with the
 * amount.
 */
#include "client/ui/CurrencyHudRenderer.hpp"

#include "client/text/HudText.hpp"

namespace Kestrelmoor::Client {

std::string CurrencyHudRenderer::Label(std::int64_t cents)
{
    return "BALANCE " + Scene::QuestClientState::FormatCents(cents);
}

HudRect CurrencyHudRenderer::PanelRect(int /*framebufferWidth*/, int framebufferHeight, std::int64_t cents)
{
    const auto length = static_cast<float>(HudText::Length(Label(cents)));
    // The extra 24 pixels are 12 on each side of the text, matching the offset in Draw.
    return HudRect{16.0f, static_cast<float>(framebufferHeight) - 16.0f - PanelHeight,
                   HudText::Advance * TextScale * length + 24.0f, PanelHeight};
}

void CurrencyHudRenderer::Draw(HudBatch& hud, int framebufferWidth, int framebufferHeight,
                               const Scene::QuestClientState& quests)
{
    if (!quests.HasBalance)
        return;
    const HudRect panel = PanelRect(framebufferWidth, framebufferHeight, quests.BalanceCents);
    hud.Quad(panel.X, panel.Y, panel.Width, panel.Height, PanelColor);
    hud.Text(panel.X + 12.0f, panel.Y + 7.0f, Label(quests.BalanceCents), TextScale, TextColor);
}

} // namespace Kestrelmoor::Client
