/*
 * Gathers what the HUD needs from the application state, the world and the input, and draws it in
 * a fixed order. The functions ending in Now each fill a plain input struct, which HudComposition
 * then turns into prompts, text or shapes, so that the gathering stays apart from the drawing.
 * DrawHud runs them afresh for each frame and adds to a batch that the caller has opened and will
 * close. The toggle confirmation instead opens and closes its own batch. Parts of the world may be
 * absent, and the gatherers then leave defaults or return nothing.
 */
#include "client/app/frame/HudComposer.hpp"

#include <array>
#include <memory>
#include <string>

#include "client/app/frame/PathDebugOverlay.hpp"
#include "client/app/probes/ProbeShell.hpp"
#include "client/app/vehicles/VehicleInterplay.hpp"
#include "client/app/vehicles/VehiclePoses.hpp"
#include "client/app/joining/WorldBoot.hpp"
#include "client/app/AppState.hpp"
#include "client/app/FixedStep.hpp"
#include "client/app/InputWiring.hpp"
#include "client/app/ToastQueue.hpp"
#include "client/app/frame/WorldView.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/rendering/ChunkRenderManager.hpp"
#include "client/rendering/FarVistaRenderer.hpp"
#include "client/scene/LiftWorld.hpp"
#include "client/ui/CurrencyHudRenderer.hpp"
#include "client/ui/HudRenderer.hpp"
#include "client/ui/QuestMarkRenderer.hpp"
#include "client/ui/QuestOfferRenderer.hpp"
#include "client/world/TransitIndex.hpp"
#include "client/world/TransitPredictor.hpp"

namespace Kestrelmoor::Client {

// Keeps references only, and the copied Parts holds references too, so everything passed in must
// outlive the composer.
HudComposer::HudComposer(const ClientOptions& options, AppState& state, const WorldConstruction& construction,
                         WorldView& world, ToastQueue& toasts, InputWiring& input, Parts parts)
    : m_options(options),
      m_state(state),
      m_construction(construction),
      m_world(world),
      m_toasts(toasts),
      m_input(input),
      m_parts(parts)
{}

bool HudComposer::QuestTrackerVisible(const Scene::QuestClientState& quests,
                                      const Scene::QuestActiveSelection& selection)
{
    if (!quests.Active())
        return quests.AvailableToAccept();
    const std::vector<std::uint8_t> known = quests.KnownQuestIds();
    // When the selection resolves to nothing, the empty optional differs from the one holding the
    // quest id, and the tracker stays hidden.
    return selection.Resolve(known) == std::optional<std::uint8_t>(quests.QuestId);
}

HudComposition::CompassInput HudComposer::CompassInputNow() const
{
    HudComposition::CompassInput input;
    input.Yaw = m_state.Camera.Yaw;
    input.Feet = m_state.Player.Feet;
    input.Waypoint = m_state.Waypoint.Position();
    // The nearest rail station, metro station and bus stop of the transit index's last snapshot.
    const std::shared_ptr<const BuiltWorld>& world = m_construction.Current();
    // Without a world or a transit index the compass still gets its yaw, position and waypoint;
    // only the stops stay unset.
    if (world == nullptr || world->Transit == nullptr)
        return input;
    const World::TransitIndex::SnapshotPtr snapshot = world->Transit->Latest();
    if (snapshot == nullptr)
        return input;
    // These point into the snapshot, which the local above holds until the loop is done. The order
    // fixes the slot numbers, 0 for rail, 1 for metro and 2 for bus, so it must match what the
    // compass expects.
    const std::array<const std::vector<World::TransitIndex::Marker>*, 3> lists = {&snapshot->Rail, &snapshot->Metro,
                                                                                  &snapshot->Bus};
    for (std::size_t slot = 0; slot < lists.size(); ++slot)
        if (const auto nearest = World::TransitIndex::Nearest(*lists[slot], input.Feet))
            input.Stops[slot] = HudComposition::StopMark{nearest->Name, static_cast<double>(nearest->X),
                                                         static_cast<double>(nearest->Z)};
    return input;
}

HudComposition::DebugFacts HudComposer::DebugFactsNow(const HudFrame& frame) const
{
    HudComposition::DebugFacts f;
    f.FramesPerSecond = frame.FramesPerSecond;
    f.Feet = m_state.Player.Feet;
    // The chunk manager, the far vista and the predictor may each be missing; their facts then
    // keep the defaults, and the rest of the block is still filled.
    if (const Rendering::ChunkRenderManager* chunks = m_world.Chunks()) {
        f.ChunksLoaded = chunks->LoadedCount();
        f.ChunksMeshed = chunks->MeshedCount();
        f.ChunksVisible = chunks->VisibleCount();
        f.SchedulerQueue = chunks->SchedulerQueueDepth();
        f.RendererPending = chunks->PendingCount();
        f.FlushedTotal = chunks->SchedulerFlushedTotal();
        f.ResidentBytes = chunks->ResidentBytes();
        f.BudgetBytes = chunks->VramBudgetBytes;
        f.Kept = chunks->KeptCount();
        f.Evicted = chunks->BudgetEvictedTotal();
    }
    // The rates come with the frame and change once per statistics sample, whereas the counts
    // above are read at this moment.
    f.EnqueuedPerSecond = frame.Rates.Enqueued;
    f.DequeuedPerSecond = frame.Rates.Dequeued;
    f.DitchedPerSecond = frame.Rates.Ditched;
    f.DonePerSecond = frame.Rates.MeshCompleted;
    if (const Rendering::FarVistaRenderer* vista = m_world.Vista())
        f.Vista = HudComposition::DebugFacts::FarVista{vista->ResidentCount(), vista->VisibleCount(),
                                                       vista->ResidentVertexCount(), m_construction.Fog().Start,
                                                       m_construction.Fog().End};
    f.ViewDistance = m_options.ViewDistance;
    f.Yaw = m_state.Camera.Yaw;
    f.ClockTicks = m_state.Scene.ClockTimeTicks();
    f.SceneActors = static_cast<std::int32_t>(m_state.Scene.Actors().size());
    if (const World::TransitPredictor* predictor = m_construction.Predictor())
        f.Predictor = HudComposition::DebugFacts::Prediction{predictor->VehicleCount(), predictor->StatsLine()};
    f.FirstPerson = m_input.Camera().FirstPerson();
    f.GodLevel = m_state.Player.FlyMode;
    f.NoClip = m_state.Player.NoClip;
    f.Gamepad = m_input.Gamepads().HasGamepad();
    f.Loading = m_parts.Step.LoadingFrozen();
    f.RiddenVehicleId = m_state.RiddenVehicleId;
    return f;
}

HudComposition::PromptInput HudComposer::PromptInputNow(double now) const
{
    HudComposition::PromptInput input;
    input.Touch = m_input.TouchUiActive();
    input.OnlineWithWorld = m_options.Online() && m_state.WorldBuilt;
    input.RidingVehicle = m_state.RiddenVehicleId != 0;
    // The door lookup runs only for a real vehicle, since id 0 stands for riding none.
    input.VehicleDoorsOpen = input.RidingVehicle && m_parts.Poses.VehicleDoorsOpen(m_state.RiddenVehicleId, now);
    input.TalkCardOpen = m_parts.Boot.Talk().TalkUi().CardOpen();
    // Nothing around counts while riding or offline: the prompts would not read it.
    if (input.RidingVehicle || !input.OnlineWithWorld)
        return input;
    input.TaxiNear = m_parts.Vehicles.TaxiNearby();
    input.BoardableNear = m_parts.Vehicles.BoardableNearby();
    input.LiftCallNear = m_state.LiftCallFlag;
    // The verb is read only after the target lookup has returned something other than 0, so
    // without a target it keeps its default.
    if (m_parts.Boot.Quests().QuestInteractTarget(now) != 0)
        input.QuestVerb = m_state.Quests.Interaction().Verb;
    if (const std::optional<std::int64_t> person = m_parts.Boot.Talk().NearestActor(now)) {
        input.PersonNear = true;
        // Bit 7 of a person's animation code marks a vendor.
        const Scene::ActorVisual* actor = m_state.Scene.Find(*person);
        // The person is looked up again by id and may not be found, which counts as no vendor. An
        // animation code of 0x83 gives 0x80 and marks a vendor; 0x03 gives 0.
        input.VendorNear = actor != nullptr && (actor->Anim() & 0x80) != 0;
    }
    return input;
}

std::optional<HudComposition::LiftPanelInput> HudComposer::LiftPanelNow(double now) const
{
    const std::shared_ptr<const BuiltWorld>& world = m_construction.Current();
    // Lift id 0 means that no lift is ridden. The checks run in this order because each later one
    // uses what the earlier ones have established.
    if (m_state.RiddenLiftId == 0 || world == nullptr || world->Lifts == nullptr)
        return std::nullopt;
    const Scene::LiftWorld::LiftLayout* lift = world->Lifts->Find(m_state.RiddenLiftId);
    if (lift == nullptr)
        return std::nullopt;
    // The floor shown is sampled from the transit clock at the frame's time, while the selected
    // floor comes from the application state.
    const Simulation::LiftSample sample = world->Lifts->SampleOf(*lift, m_state.TransitClock.TicksNow(now));
    return HudComposition::LiftPanelInput{lift->Floors, m_state.SelectedLiftFloor, sample.Floor,
                                          m_input.TouchUiActive()};
}

// Later calls draw over earlier ones, so moving a line changes what covers what. All pieces share
// the one time taken from the frame.
void HudComposer::DrawHud(HudBatch& hud, int width, int height, const HudFrame& frame)
{
    const double now = frame.Now;
    HudComposition::DrawCrosshair(hud, width, height);
    HudComposition::DrawCompass(hud, width, CompassInputNow());
    HudComposition::DrawGodBadge(hud, width, m_state.Player.FlyMode, m_state.Player.NoClip);
    if (m_parts.Step.LoadingOverlay())
        HudComposition::DrawLoadingNotice(hud, width, height);
    // The facts are gathered only while the block is shown, which spares the other frames the
    // queries.
    if (m_input.DebugOverlay())
        HudComposition::DrawDebugBlock(hud, HudComposition::DebugLines(DebugFactsNow(frame)));
    m_parts.PathDebug.DrawPathLegend(hud, width);
    HudComposition::DrawToasts(hud, width, height, m_toasts, now);
    // The gamepad's prompt bar, drawn after the HUD, takes the bottom edge while the pad is in use.
    const int bottom = m_input.Tracker().GamepadActive() ? height - HudComposition::GamepadBarReserve : height;
    // A ridden lift rules out the prompts even when its panel cannot be made, and the prompt list
    // is left untouched for that time.
    if (m_state.RiddenLiftId != 0) {
        if (const std::optional<HudComposition::LiftPanelInput> panel = LiftPanelNow(now))
            HudComposition::DrawLiftPanel(hud, width, bottom, *panel);
    } else {
        HudComposition::BuildPrompts(PromptInputNow(now), m_prompts);
        HudComposition::DrawActionPrompts(hud, width, bottom, m_prompts);
    }
    const Scene::GameScene::ActorMap& actors = m_state.Scene.Actors();
    const NpcTalkUi& talk = m_parts.Boot.Talk().TalkUi();
    // Bubbles and quest marks are given the same moment, 0.1 s in the past (10.0 becomes 9.9).
    // Change both together, or the two may be placed for different times.
    talk.DrawBubbles(hud, width, height, frame.ViewProjection, frame.Eye, actors, now - 0.1);
    // The card is dereferenced only when it is open and its details are present; either one alone
    // is not enough.
    if (const auto& details = talk.Card(); talk.CardOpen() && details)
        NpcTalkUi::DrawCard(hud, width, height, *details);
    QuestMarkRenderer::Draw(hud, width, height, frame.ViewProjection, frame.Eye, actors, m_state.Quests, now - 0.1);
    // Called even when the tracker is not to be seen: the renderer is a member that keeps its fade
    // between frames, and visibility is passed in as an argument.
    m_questHud.Draw(hud, width, height, m_state.Quests, now,
                    QuestTrackerVisible(m_state.Quests, m_state.QuestSelection));
    CurrencyHudRenderer::Draw(hud, width, height, m_state.Quests);
    m_state.Chat.Draw(hud, width, height, now);
    m_parts.Probes.DrawHud(hud, width, height, now);
    if (m_input.TouchUiActive())
        HudComposition::DrawTouchUi(hud, m_input.Controls());
    // The two dialogs come last so that they lie over the chat, the probe panel and the touch
    // controls.
    QuestOfferRenderer::Draw(hud, width, height, m_state.Quests);
    QuestTurnInRenderer::Draw(hud, width, height, m_state.Quests);
}

void HudComposer::DrawHudToggleConfirmation(HudRenderer& hud, int width, int height, double now)
{
    // Leaves before Begin, so a frame without a message opens no batch.
    if (m_input.ToggleMessage().Text.empty())
        return;
    // Begin and End belong together here, so this must not be called while the caller's HUD batch
    // is open on the same renderer.
    hud.Begin(width, height);
    HudComposition::DrawToggleConfirmation(hud, width, height, m_input.ToggleMessage(), now);
    hud.End();
}

} // namespace Kestrelmoor::Client
