/*
 * Runs the splash over the title menu as a small state machine driven by Frame. A Begin call picks
 * the entry phase, and Frame moves the capped reveal clock, steps through the phases to the
 * centred hold, and there asks the backdrop whether its view is ready. Reveal then records which
 * chunks and tiles were done and starts the dissolve. Once Frame has returned nothing and the
 * phase is None, AfterRevealDue has to be polled for the late menu capture and the report, which
 * compares the backdrop with that record.
 */
#include "client/app/joining/BootReveal.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "client/ui/PregenSplash.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client {

BootReveal::BootReveal(bool captures, Backdrop& backdrop) : m_captures(captures), m_backdrop(backdrop) {}

// The negative start tells the next Frame to take its own time as zero, so a delay between
// entering and the first drawn frame costs no animation. The later phases are set directly
// instead, because they must keep the running clock.
void BootReveal::Enter(Phase phase)
{
    m_phase = phase;
    m_revealStart = -1.0;
}

void BootReveal::BeginWarmLaunch()
{
    // Keeps the progress display out of every Look, since there was no pregeneration to show.
    m_warm = true;
    Enter(Phase::WarmFadeIn);
    Core::LogLine("bootreveal", "warm launch - logo fades in centered; menu warms behind the splash");
}

void BootReveal::BeginAfterPregen(PregenScreen::Progress summary)
{
    m_pregen = std::move(summary);
    Enter(Phase::ProgressFading);
    Core::LogLine("bootreveal", "generation done - HUD fades, logo holds; menu composes behind the splash");
}

// The chunk list and tile count taken here are the baseline for the report, so they have to be
// read at the moment of the reveal.
void BootReveal::Reveal(bool ready, double waited)
{
    m_phase = Phase::Dissolving;
    m_dissolveStart = m_revealTime;
    m_backdrop.RestoreGateBias();
    m_unreadyAtReveal = m_backdrop.SnapshotUnready();
    m_tilesAtReveal = m_backdrop.FarTilesReady();
    const std::string head =
        ready ? fmt::format("backdrop view ready after {:.1f}s - revealing", waited)
              : fmt::format("backdrop view not ready within {:.0f}s - revealing anyway", GiveUpSeconds);
    Core::LogLine("bootreveal", fmt::format("{} ({} view chunks still unready)", head, m_unreadyAtReveal.size()));
}

std::optional<BootReveal::Look> BootReveal::Frame(double now)
{
    if (m_phase == Phase::None)
        return std::nullopt;
    if (m_revealStart < 0.0) {
        m_revealStart = now;
        m_lastFrameTime = now;
        m_revealTime = 0.0;
    }
    // A clock that steps back counts as 0, and a frame of 0.2 s counts as 0.05 s. The last frame
    // time still takes the full value, so the excess is dropped and not caught up later.
    m_revealTime += std::min(std::max(now - m_lastFrameTime, 0.0), MaxStepSeconds);
    m_lastFrameTime = now;
    const double t = m_revealTime;

    // The checks run in phase order on one t. Each new phase starts at that t and so has run for 0
    // s, which is why two timed phases cannot pass in one frame. The hold ends at the earliest at
    // 0.6 + 0.5 = 1.1 s on a warm launch and at 0.4 + 0.9 + 0.5 = 1.8 s after a pregeneration.
    if (m_phase == Phase::WarmFadeIn && t >= WarmFadeSeconds) {
        m_phase = Phase::CentredHold;
        m_holdStart = t;
        Core::LogLine("bootreveal", "warm fade-in landed - centered hold, waiting on the queue-drain gate");
    }
    if (m_phase == Phase::ProgressFading && t >= ProgressFadeSeconds) {
        m_phase = Phase::LogoGliding;
        m_glideStart = t;
        Core::LogLine("bootreveal", "progress HUD gone - logo gliding to center");
    }
    if (m_phase == Phase::LogoGliding && t - m_glideStart >= GlideSeconds) {
        m_phase = Phase::CentredHold;
        m_holdStart = t;
    }
    if (m_phase == Phase::CentredHold && t - m_holdStart >= HoldSeconds) {
        // The gate is asked every frame once the hold is over, so its drain timer and its
        // progress line keep running until the reveal.
        const bool ready = m_backdrop.ViewReady();
        // This is the caller's clock, not the capped one, so long frames count in full towards
        // giving up.
        const double waited = now - m_revealStart;
        if (ready || waited >= GiveUpSeconds)
            Reveal(ready, waited);
    }

    Look look;
    look.Now = now;
    // On the frame that calls Reveal, the dissolve is 0 s old and this branch already applies.
    if (m_phase == Phase::Dissolving) {
        look.Overlay = static_cast<float>(PregenSplash::RevealAlpha(t - m_dissolveStart));
        if (look.Overlay <= 0.001f) {
            m_phase = Phase::None;
            // The follow-up times are on the caller's clock, because the reveal clock stops with
            // the phase. A dissolve that ends at 40.0 puts the capture at 40.75 and the report at
            // 45.0.
            if (m_captures)
                m_menuShotAt = now + MenuShotDelaySeconds;
            m_reportAt = now + ReportDelaySeconds;
            Core::LogLine("bootreveal", "splash dissolved - hero menu live");
            return std::nullopt;
        }
    }
    const float o = look.Overlay;
    // Each part's own alpha is multiplied by the overlay, so everything dissolves together with
    // the background.
    if (!m_warm)
        look.ProgressAlpha = static_cast<float>(PregenSplash::HudFadeAlpha(t)) * o;
    if (m_phase == Phase::ProgressFading)
        look.LogoHeight = SplashLogoHeight;
    else if (m_phase == Phase::LogoGliding)
        look.LogoHeight = static_cast<float>(PregenSplash::LogoYFrac(t - m_glideStart));
    look.LogoAlpha = m_phase == Phase::WarmFadeIn ? static_cast<float>(PregenSplash::PregenAlpha(t)) * o : o;
    // The throbber appears only once the hold is over. With a hold begun at 0.6 and t at 1.3, the
    // fade is (1.3 - 0.6 - 0.5) / 0.4 = 0.5.
    if ((m_phase == Phase::CentredHold || m_phase == Phase::Dissolving) && t > m_holdStart + HoldSeconds) {
        const double fade = std::clamp((t - m_holdStart - HoldSeconds) / ThrobberFadeSeconds, 0.0, 1.0);
        look.ThrobberAlpha = static_cast<float>(fade) * o;
    }
    if (m_captures)
        look.Capture = CaptureDue(o);
    return look;
}

std::optional<std::string> BootReveal::CaptureDue(float overlay)
{
    const double t = m_revealTime;
    // At most one a frame, each once: the first that applies.
    const auto take = [](bool& taken, const char* tag) -> std::optional<std::string> {
        taken = true;
        return std::string(tag);
    };
    if (m_phase == Phase::WarmFadeIn && t >= 0.3 && !m_shotWarmFade)
        return take(m_shotWarmFade, "warmfade");
    if (m_phase == Phase::ProgressFading && t >= 0.2 && !m_shotHold)
        return take(m_shotHold, "hold");
    // The two glide captures fall at 45 and 75 percent of the 0.9 s glide. They lie 0.27 s apart,
    // more than the 0.05 s a frame can advance, so they land on different frames.
    if (m_phase == Phase::LogoGliding && t - m_glideStart >= 0.405 && !m_shotGlide)
        return take(m_shotGlide, "glide");
    if (m_phase == Phase::LogoGliding && m_shotGlide && t - m_glideStart >= 0.675 && !m_shotGlide2)
        return take(m_shotGlide2, "glide2");
    if (m_phase == Phase::CentredHold && !m_shotCenter)
        return take(m_shotCenter, "center");
    if (m_phase == Phase::Dissolving && overlay > 0.25f && overlay < 0.75f && !m_shotReveal)
        return take(m_shotReveal, "reveal");
    return std::nullopt;
}

BootReveal::AfterReveal BootReveal::AfterRevealDue(double now)
{
    AfterReveal due;
    if (m_phase != Phase::None)
        return due;
    // Clearing the time makes the action fire once. Both actions may come due in the same call if
    // frames were far apart.
    if (m_menuShotAt && now >= *m_menuShotAt) {
        m_menuShotAt.reset();
        due.MenuShot = m_captures;
    }
    if (m_reportAt && now >= *m_reportAt) {
        m_reportAt.reset();
        std::int32_t meshed = 0;
        for (const Core::Worlds::ChunkCoord& coord : m_unreadyAtReveal)
            meshed += m_backdrop.HasMesh(coord) ? 1 : 0;
        const std::int32_t tilesNow = m_backdrop.FarTilesReady();
        due.Report = ReportText(meshed, m_unreadyAtReveal.size(), m_tilesAtReveal, tilesNow);
        Core::LogLine("bootreveal", *due.Report);
        m_unreadyAtReveal.clear();
    }
    return due;
}

std::string BootReveal::ReportText(std::int32_t meshedNow, std::size_t unreadyAtReveal, std::int32_t tilesAtReveal,
                                   std::int32_t tilesNow)
{
    // Widened before the subtraction so that it cannot overflow. From 12 to 20 tiles prints +8,
    // from 20 to 12 prints -8, and no change prints 0.
    const std::int64_t delta = static_cast<std::int64_t>(tilesNow) - tilesAtReveal;
    // An explicit sign, and none on 0.
    const std::string signedDelta = delta > 0 ? fmt::format("+{}", delta) : fmt::format("{}", delta);
    return fmt::format("post-reveal in-view first-mesh count: {} (of {} unready at reveal; target 0); vista tiles at "
                       "reveal {}, delta since {}",
                       meshedNow, unreadyAtReveal, tilesAtReveal, signedDelta);
}

} // namespace Kestrelmoor::Client
