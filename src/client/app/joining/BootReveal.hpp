#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/app/joining/PregenScreen.hpp"
#include "core/Worlds/ChunkCoord.hpp"

namespace Kestrelmoor::Client {

// The boot curtain over the title menu: the splash that hides the menu while its backdrop warms,
// and then dissolves into it. A warm launch (the seed's city already pregenerated) fades the logo
// in at the centre; after a pregeneration the progress display fades out and the logo glides
// from its splash height to the centre. Both then hold, with a throbber, until the backdrop's view
// gate is ready (or 30 s have passed since the reveal began), and dissolve. Five seconds later one
// line reports how many of the view chunks unready at the reveal have been meshed since.
//
// This class is the curtain's timing and state; the frame draws what `Frame` describes. The
// reveal's time advances by the frame time but by no more than 50 ms a frame, so a long frame
// does not skip the animation. Main thread.
class BootReveal {
public:
    enum class Phase : std::int32_t {
        None = 0,
        WarmFadeIn = 1,
        ProgressFading = 2,
        LogoGliding = 3,
        CentredHold = 4,
        Dissolving = 5,
    };

    static constexpr double MaxStepSeconds = 0.05;
    static constexpr double WarmFadeSeconds = 0.6;
    static constexpr double ProgressFadeSeconds = 0.4;
    static constexpr double GlideSeconds = 0.9;
    static constexpr double HoldSeconds = 0.5;
    static constexpr double ThrobberFadeSeconds = 0.4;
    static constexpr double GiveUpSeconds = 30.0;
    static constexpr double MenuShotDelaySeconds = 0.75;
    static constexpr double ReportDelaySeconds = 5.0;
    // The logo's centre as a share of the screen height: where the splash draws it, and centred.
    static constexpr float SplashLogoHeight = 0.32f;
    static constexpr float CentredLogoHeight = 0.5f;

    // What the curtain asks of the title menu's backdrop: its view gate, and how far the view's
    // chunk meshes and far tiles have come. MenuBackdropShell implements it; tests script it.
    class Backdrop {
    public:
        virtual ~Backdrop() = default;
        virtual bool ViewReady() = 0;
        // The gate's promotion of the view's chunks ends with the reveal.
        virtual void RestoreGateBias() = 0;
        // The in-view chunks that have no mesh yet.
        virtual std::vector<Core::Worlds::ChunkCoord> SnapshotUnready() const = 0;
        // The far vista's built tiles (0 without a far vista).
        virtual std::int32_t FarTilesReady() const = 0;
        // The chunk renderer holds a real mesh for the chunk.
        virtual bool HasMesh(const Core::Worlds::ChunkCoord& coord) const = 0;
    };

    // What one frame of the curtain draws, in order: the background at `Overlay`, the progress
    // display (when `ProgressAlpha` > 0), the logo and the throbber (when `ThrobberAlpha` > 0),
    // then the capture `Capture` names, if any.
    struct Look {
        float Overlay = 1.0f;
        float ProgressAlpha = 0.0f;
        float LogoHeight = CentredLogoHeight;
        float LogoAlpha = 1.0f;
        float ThrobberAlpha = 0.0f;
        // The reveal's clock seconds, for the throbber's turning.
        double Now = 0.0;
        std::optional<std::string> Capture;
    };

    // `captures`: a --screenshot path is given, so the curtain takes its pictures.
    BootReveal(bool captures, Backdrop& backdrop);

    // Load found the seed's city pregenerated and the title menu follows.
    void BeginWarmLaunch();
    // The pregeneration finished and the title menu follows.
    void BeginAfterPregen(PregenScreen::Progress summary);

    Phase CurrentPhase() const { return m_phase; }
    // `GameApp.BootSplashHidingMenu`: the splash still covers the menu (phases 1 to 4); input to
    // the menu is ignored then.
    bool HidingMenu() const { return m_phase != Phase::None && m_phase != Phase::Dissolving; }
    bool WarmLaunch() const { return m_warm; }
    // The progress display's values, frozen when the pregeneration ended.
    const PregenScreen::Progress& LastPregen() const { return m_pregen; }
    double RevealTime() const { return m_revealTime; }
    // The in-view chunks that had no mesh when the splash began to dissolve (until the report).
    const std::vector<Core::Worlds::ChunkCoord>& UnreadyAtReveal() const { return m_unreadyAtReveal; }

    // One frame of the curtain while its phase is not None: advances the reveal, runs the phase
    // transitions and says what to draw; none on the frame that ends the dissolve (and after).
    std::optional<Look> Frame(double now);

    // While the phase is None: the one-off actions after the reveal that are due at `now`.
    struct AfterReveal {
        // Save the capture tagged "menu".
        bool MenuShot = false;
        // The post-reveal report line (logged already).
        std::optional<std::string> Report;
    };
    AfterReveal AfterRevealDue(double now);

    // The post-reveal line: how many of the chunks unready at the reveal have a mesh now, and how
    // the far vista's tile count moved since.
    static std::string ReportText(std::int32_t meshedNow, std::size_t unreadyAtReveal, std::int32_t tilesAtReveal,
                                  std::int32_t tilesNow);

private:
    void Enter(Phase phase);
    // Phase 4 ends: the gate's promotion goes, the unready chunks are noted and the dissolve begins.
    void Reveal(bool ready, double waited);
    std::optional<std::string> CaptureDue(float overlay);

    bool m_captures = false;
    Backdrop& m_backdrop;
    Phase m_phase = Phase::None;
    bool m_warm = false;
    PregenScreen::Progress m_pregen;
    double m_revealStart = -1.0;
    double m_lastFrameTime = 0.0;
    double m_revealTime = 0.0;
    double m_glideStart = 0.0;
    double m_holdStart = 0.0;
    double m_dissolveStart = 0.0;
    std::optional<double> m_menuShotAt;
    std::optional<double> m_reportAt;
    std::vector<Core::Worlds::ChunkCoord> m_unreadyAtReveal;
    std::int32_t m_tilesAtReveal = 0;
    // One flag per capture: warmfade, hold, glide, glide2, center, reveal.
    bool m_shotWarmFade = false;
    bool m_shotHold = false;
    bool m_shotGlide = false;
    bool m_shotGlide2 = false;
    bool m_shotCenter = false;
    bool m_shotReveal = false;
};

} // namespace Kestrelmoor::Client
