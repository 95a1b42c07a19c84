/*
 * Draws the moving things of a frame: people through the actor renderer; vehicles, parked cars,
 * lift cars and doors through the vehicle renderer, all placed relative to the eye. The lit passes
 * also advance state that the shadow passes merely read: the avatar's gait phase, the actors'
 * locomotion and the list of parked cars. Shadows therefore use what the last lit pass left
 * behind. The lift and door methods collect their boxes in the shared m_panels, which each clears
 * before filling, and then draw them with the program that DrawVehicles has set up.
 */
#include "client/app/frame/ScenePasses.hpp"

#include <cmath>

#include <epoxy/gl.h>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "client/app/AppState.hpp"
#include "client/app/WorldEvents.hpp"
#include "client/app/frame/AppRenderers.hpp"
#include "client/app/frame/SceneInputs.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/app/vehicles/VehiclePoses.hpp"
#include "client/rendering/ActorRenderer.hpp"
#include "client/rendering/VehicleRenderer.hpp"
#include "client/scene/ActorGait.hpp"
#include "client/scene/DoorAnimator.hpp"
#include "client/scene/LiftWorld.hpp"
#include "client/world/NpcMotionPredictor.hpp"
#include "client/world/TransitPredictor.hpp"
#include "simulation/LiftKinematics.hpp"
#include "worldgen/structures/LiftLayout.hpp"

namespace Kestrelmoor::Client {

namespace {

// The people passes skip these kinds and the vehicle passes skip all others, so an actor is
// handled by one pair of passes and not by both.
bool IsVehicleActorKind(std::uint8_t kind)
{
    return kind >= 2 && kind <= 8;
}

glm::mat4 Translation(const glm::vec3& at)
{
    return glm::translate(glm::mat4(1.0f), at);
}

float LengthSquared(const glm::vec3& v)
{
    return glm::dot(v, v);
}

} // namespace

ScenePasses::ScenePasses(AppState& state, const VehiclePoses& poses, AppRenderers& renderers, SceneInputs& inputs)
    : m_state(state),
      m_poses(poses),
      m_renderers(renderers),
      m_inputs(inputs)
{}

float ScenePasses::GlanceWeight(float distanceSquared)
{
    // Written as a negated comparison so that a NaN distance also gives 0.
    if (!(distanceSquared < 100.0f))
        return 0.0f;
    // Falls in a straight line from 0.6 at the player to 0 at 10 voxels: a squared distance of 25
    // is 5 voxels and gives 0.3.
    return (1.0f - std::sqrt(distanceSquared) / 10.0f) * 0.6f;
}

glm::vec3 ScenePasses::PersonPosition(const Scene::ActorVisual& actor, double now, double simTicks,
                                      std::uint8_t& anim) const
{
    World::NpcMotionPredictor::Pose pose;
    // Only kind 0 is looked up in the predictor. When it has no pose for the actor, control falls
    // through to the sampled position below, and `anim` is set on either path.
    if (actor.Kind() == 0 && m_state.NpcPredictor.TryGetPose(actor.Id(), Scene::TransitClock::ToTick(simTicks), pose)) {
        anim = pose.Anim;
        const BuiltWorld* world = m_inputs.World();
        // Both heights are in 1/256 voxel, so the ground height can stand in for the predicted one
        // before the common conversion: 640 units become 2.5 voxels.
        const std::int64_t y = pose.FollowsGround ? WorldEvents::GroundYUnits(world, pose.Position) : pose.Position.Y;
        return {static_cast<float>(static_cast<double>(pose.Position.X) / 256.0),
                static_cast<float>(static_cast<double>(y) / 256.0),
                static_cast<float>(static_cast<double>(pose.Position.Z) / 256.0)};
    }
    const Scene::ActorVisual::Sample sample = actor.SampleAt(now - InterpolationDelay);
    anim = sample.Anim;
    return sample.Position;
}

// Serves both the lit and the depth pass. The depth branch returns before the gait is touched, so
// the phase advances in the lit pass alone and not twice a frame.
void ScenePasses::DrawAvatar(const glm::vec3& eye, double now, bool depth)
{
    if (m_inputs.AvatarHidden())
        return;
    // Dereferenced without a check: both callers have already returned on a null actor renderer
    // and begun their pass. A new caller must do the same.
    Rendering::ActorRenderer& actors = *m_renderers.Actors();
    const Physics::PlayerController& player = m_state.Player;
    const glm::vec3 relative = player.Feet - eye;
    const float speed = std::sqrt(player.Velocity.x * player.Velocity.x + player.Velocity.z * player.Velocity.z);
    // Half a turn is added to the player's yaw for both passes, which keeps body and shadow facing
    // the same way.
    const float yaw = player.Yaw + Scene::ActorGait::Pi;
    if (depth) {
        // Without an actor id the avatar casts no shadow, though the lit pass below still draws
        // it.
        if (m_state.OwnActorId == 0 || LengthSquared(relative) > ShadowReachSquared)
            return;
        actors.DrawActor(m_state.OwnActorId, relative, yaw, player.IsWalking, m_gaitPhase, 0.0f, 1.0f, true);
        return;
    }
    // The phase moves only in frames that draw the avatar, from the second one on.
    if (m_lastAvatarDraw == m_lastAvatarDraw && player.IsWalking)
        m_gaitPhase = Scene::ActorGait::AdvancePhase(m_gaitPhase, speed, static_cast<float>(now - m_lastAvatarDraw));
    m_lastAvatarDraw = now;
    const float head = Scene::ActorGait::HeadLookYaw(m_state.OwnActorId, static_cast<float>(now)) * 0.5f;
    actors.DrawActor(m_state.OwnActorId, relative, yaw, player.IsWalking, m_gaitPhase, head, 1.0f, true);
}

void ScenePasses::DrawPeople(const glm::mat4& viewProjection, const Rendering::SceneLighting& lighting,
                             const glm::vec3& eye, double now)
{
    Rendering::ActorRenderer* actors = m_renderers.Actors();
    if (actors == nullptr)
        return;
    actors->Begin(viewProjection, lighting);
    DrawAvatar(eye, now, false);
    const double simTicks = m_inputs.SimTicks();
    const glm::vec3 feet = m_state.Player.Feet;
    for (const auto& [id, visual] : m_state.Scene.Actors()) {
        if (IsVehicleActorKind(visual.Kind()))
            continue;
        // The loop sees the actors as const, so the one to be changed by UpdateLocomotion is
        // fetched again by its id.
        Scene::ActorVisual& actor = *m_state.Scene.Find(id);
        std::uint8_t anim = 0;
        const glm::vec3 position = PersonPosition(actor, now, simTicks, anim);
        // Must come before the heading, walking and gait phase are read below. RenderActorShadows
        // reads the same values in the next frame without updating them.
        actor.UpdateLocomotion(position, now, Scene::ActorVisual::IsIdlePose(anim));
        float head = Scene::ActorGait::HeadLookYaw(id, static_cast<float>(now));
        const glm::vec3 d = feet - position;
        // Height is left out, so a player directly above or below a person counts as close.
        const float r2 = d.x * d.x + d.z * d.z;
        const float weight = GlanceWeight(r2);
        // The bearing to the player is measured from +z toward +x: a player straight along +x
        // gives a quarter turn. The arc from the person's heading is worked out only when the
        // glance has weight.
        const float arc = weight > 0.0f ? Scene::ActorGait::ShortestArc(actor.Heading(), std::atan2(d.x, d.z)) : 0.0f;
        head = Scene::ActorGait::HeadYawWithGlance(head, arc, weight);
        actors->DrawActor(id, position - eye, actor.Heading(), actor.IsWalking(), actor.GaitPhase(), head,
                          actor.FadeAt(now), actor.Kind() == 1);
    }
    // Leaves neither the vertex array nor the program bound, so whatever draws next has to bind
    // its own.
    glBindVertexArray(0);
    glUseProgram(0);
}

void ScenePasses::RenderActorShadows(const glm::mat4& lightViewProjection, const glm::vec3& eye, double now)
{
    Rendering::ActorRenderer* actors = m_renderers.Actors();
    if (actors == nullptr)
        return;
    actors->BeginDepth(lightViewProjection);
    DrawAvatar(eye, now, true);
    const double simTicks = m_inputs.SimTicks();
    // The locomotion of the previous frame: the shadow pass runs before the scene pass.
    for (const auto& [id, actor] : m_state.Scene.Actors()) {
        if (IsVehicleActorKind(actor.Kind()))
            continue;
        std::uint8_t anim = 0;
        // The position is worked out afresh for this frame; just the heading, walking state and
        // gait phase are a frame old. The head is drawn unturned in the depth pass.
        const glm::vec3 relative = PersonPosition(actor, now, simTicks, anim) - eye;
        if (LengthSquared(relative) > ShadowReachSquared)
            continue;
        actors->DrawActor(id, relative, actor.Heading(), actor.IsWalking(), actor.GaitPhase(), 0.0f, actor.FadeAt(now),
                          actor.Kind() == 1);
    }
    glBindVertexArray(0);
    glUseProgram(0);
}

void ScenePasses::DrawVehicles(const glm::mat4& viewProjection, const Rendering::SceneLighting& lighting, float night,
                               const glm::vec3& eye, double now)
{
    Rendering::VehicleRenderer* vehicles = m_renderers.Vehicles();
    if (vehicles == nullptr)
        return;
    vehicles->Begin(viewProjection, lighting, night);
    const double transitTicks = m_poses.TransitTicksAt(now);
    const World::TransitPredictor* predictor = m_poses.Predictor();
    const bool synced = m_state.TransitClock.IsSynced();
    for (const auto& [id, actor] : m_state.Scene.Actors()) {
        const std::uint8_t kind = actor.Kind();
        VehiclePoses::Pose pose;
        // A vehicle for which no pose can be given is left out here, and RenderVehicleShadows
        // applies the same test.
        if (!IsVehicleActorKind(kind) || !m_poses.TryVehicleRenderPose(actor, now, transitTicks, pose))
            continue;
        // The vehicle the player rides skips the fade and is drawn at full strength around them.
        const float fade = id == m_state.RiddenVehicleId ? 1.0f : actor.FadeAt(now);
        const auto key = static_cast<std::uint64_t>(id);
        if (kind == 7 || kind == 8) {
            // Recorded before the speed is asked for, so the door decision below can take this
            // frame's position into account.
            m_carMotion.Record(id, pose.Position, now);
            const float opening = RoadVehicleOpening(kind, m_carMotion.SpeedOf(id));
            vehicles->Draw(kind, pose.Position - eye, pose.Yaw, key, 0.0f, opening, fade, 0, 0);
            continue;
        }
        float opening = 0.0f;
        std::int32_t side = 0;
        std::int32_t permille = 0;
        bool open = false;
        // Door states are used only with a predictor and a synced transit clock. Permille maps to
        // 0..1, so 350 gives 0.35. Otherwise the doors stay shut, and `side` is set back to 0 in
        // case a failed call has written to it.
        if (predictor != nullptr && synced &&
            predictor->TryGetDoorState(id, transitTicks, id == m_state.RiddenVehicleId, permille, open, side))
            opening = static_cast<float>(permille) / 1000.0f;
        else
            side = 0;
        // The animation value is passed for kind 2 alone. RenderVehicleShadows builds its mesh key
        // by the same rule, so change both together or body and shadow may differ.
        vehicles->Draw(kind, pose.Position - eye, pose.Yaw, key, pose.Pitch, opening, fade,
                       kind == 2 ? actor.Anim() : std::uint8_t{0}, side);
    }
    const BuiltWorld* world = m_inputs.World();
    if (world != nullptr && world->ParkedCars) {
        const glm::vec3 feet = m_state.Player.Feet;
        // The larger of the two axis distances counts: 20 voxels along both x and z keep the list,
        // 25 along x alone renew it. The x anchor starts at the largest float, which forces the
        // first gathering.
        if (std::max(std::abs(feet.x - m_parkedAnchorX), std::abs(feet.z - m_parkedAnchorZ)) > ParkedCarRefresh) {
            world->ParkedCars->Collect(feet, m_parkedCars);
            m_parkedAnchorX = feet.x;
            m_parkedAnchorZ = feet.z;
        }
        // Parked cars are drawn as kind 7 with their own seed as the key, level, with shut doors
        // and no fade.
        for (const World::ParkedCarField::ParkedCar& car : m_parkedCars)
            vehicles->Draw(7, car.PositionVoxels - eye, car.Yaw, car.Seed, 0.0f, 0.0f, 1.0f, 0, 0);
    }
}

void ScenePasses::RenderVehicleShadows(const glm::mat4& lightViewProjection, const glm::vec3& eye, double now)
{
    Rendering::VehicleRenderer* vehicles = m_renderers.Vehicles();
    if (vehicles == nullptr)
        return;
    const double transitTicks = m_poses.TransitTicksAt(now);
    Rendering::ShaderProgram& program = vehicles->DepthProgram();
    glUseProgram(program.Handle());
    glUniformMatrix4fv(program.Location("uViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProjection));
    const std::int32_t modelLocation = program.Location("uModel");
    // Expects the depth program to be bound and its light matrix set, as done just above; it
    // uploads one model matrix and draws one mesh.
    const auto drawBody = [&](std::uint32_t setKey, const glm::vec3& relative, float yaw, float pitch) {
        const glm::mat4 model = Rendering::VehicleRenderer::ModelMatrix(relative, yaw, pitch, 1.0f);
        glUniformMatrix4fv(modelLocation, 1, GL_FALSE, glm::value_ptr(model));
        // Only the body: door leaves and glass cast no shadow.
        Rendering::VehicleRenderer::DrawMesh(vehicles->SetFor(setKey).Body);
    };
    for (const auto& [id, actor] : m_state.Scene.Actors()) {
        const std::uint8_t kind = actor.Kind();
        VehiclePoses::Pose pose;
        if (!IsVehicleActorKind(kind) || !m_poses.TryVehicleRenderPose(actor, now, transitTicks, pose))
            continue;
        const glm::vec3 relative = pose.Position - eye;
        if (LengthSquared(relative) > ShadowReachSquared)
            continue;
        const std::uint32_t key = Rendering::VehicleRenderer::SetKey(kind, static_cast<std::uint64_t>(id),
                                                                     kind == 2 ? actor.Anim() : std::uint8_t{0});
        drawBody(key, relative, pose.Yaw, pose.Pitch);
    }
    const BuiltWorld* world = m_inputs.World();
    // Reads the list that DrawVehicles gathered and does not refresh it, so parked cars cast no
    // shadow until that pass has run once. The world is still checked, so a world without parked
    // cars does not draw a list kept from before.
    if (world != nullptr && world->ParkedCars)
        for (const World::ParkedCarField::ParkedCar& car : m_parkedCars) {
            const glm::vec3 relative = car.PositionVoxels - eye;
            if (LengthSquared(relative) > ShadowReachSquared)
                continue;
            drawBody(Rendering::VehicleRenderer::SetKey(7, car.Seed, 0), relative, car.Yaw, 0.0f);
        }
    glUseProgram(0);
}

float ScenePasses::RoadVehicleOpening(std::uint8_t kind, float speed)
{
    return kind == 8 && speed < 0.5f ? 1.0f : 0.0f;
}

bool ScenePasses::LiftInReach(const WorldGen::Structures::LiftLayout& lift, const glm::vec3& eye)
{
    const glm::vec3 corner(static_cast<float>(lift.MinX) + 3.0f, static_cast<float>(lift.BaseY),
                           static_cast<float>(lift.MinZ) + 3.0f);
    return LengthSquared(corner - eye) <= LiftReachSquared;
}

void ScenePasses::LiftPanels(const WorldGen::Structures::LiftLayout& lift, const Simulation::LiftSample& sample,
                             const glm::vec3& eye, std::vector<Panel>& out)
{
    // The layout's bounds are inclusive, hence the 1: MinX 10 and MaxX 15 make a width of 6.
    const float w = static_cast<float>(lift.MaxX - lift.MinX + 1);
    const float d = static_cast<float>(lift.MaxZ - lift.MinZ + 1);
    const float doorHeight = static_cast<float>(lift.DoorHeight);
    // The car's height is in 1/256 voxel above BaseY, and the slab's underside sits one voxel
    // lower so that its top is the floor. With BaseY 64 and 512 units the slab spans 65 to 66.
    const glm::vec3 car(
        static_cast<float>(lift.MinX),
        static_cast<float>(static_cast<double>(lift.BaseY) + static_cast<double>(sample.CarYUnits) / 256.0 - 1.0),
        static_cast<float>(lift.MinZ));
    out.push_back({Translation(car - eye), {w, 1.0f, d}, LiftCarColour});
    out.push_back({Translation(car + glm::vec3(0.0f, doorHeight + 1.0f, 0.0f) - eye), {w, 0.4f, d}, LiftCarColour});
    // Four corner posts fill the height between floor slab and roof. Taking their thickness of 0.4
    // off the far sides keeps them inside the car's footprint.
    for (const auto& [cx, cz] :
         {std::pair{0.0f, 0.0f}, std::pair{w - 0.4f, 0.0f}, std::pair{0.0f, d - 0.4f}, std::pair{w - 0.4f, d - 0.4f}})
        out.push_back({Translation(car + glm::vec3(cx, 1.0f, cz) - eye), {0.4f, doorHeight, 0.4f}, LiftCarColour});
    const float half = static_cast<float>(lift.DoorWidth) * 0.5f;
    const float doorX = static_cast<float>(lift.DoorX);
    const float doorZ = static_cast<float>(lift.DoorZ);
    for (std::int32_t i = 0; i < lift.Floors; ++i) {
        // Only the landing of the sampled floor can open; the doors of the other floors are drawn
        // shut.
        const float opening = i == sample.Floor ? static_cast<float>(sample.DoorPermille) / 1000.0f : 0.0f;
        // Fully open leaves have slid into the walls.
        if (opening >= 0.999f)
            continue;
        // Two leaves, each half the doorway wide, move apart. With DoorWidth 4 and 500 permille
        // the shift is 1: the leaves start at doorX - 1 and doorX + 3, leaving a gap of 2 in the
        // middle.
        const float shift = opening * half;
        // The multiplication is done in 64 bits so that a high floor cannot overflow. The 1 taken
        // off matches the underside of the car's floor slab.
        const float bottom = static_cast<float>(lift.BaseY + std::int64_t{i} * lift.StoreyHeight - 1);
        if (lift.DoorAlongX) {
            const glm::vec3 size(half, doorHeight, 0.5f);
            out.push_back(
                {Translation(glm::vec3(doorX - shift, bottom, doorZ + 0.25f) - eye), size, LandingDoorColour});
            out.push_back(
                {Translation(glm::vec3(doorX + half + shift, bottom, doorZ + 0.25f) - eye), size, LandingDoorColour});
        } else {
            const glm::vec3 size(0.5f, doorHeight, half);
            out.push_back(
                {Translation(glm::vec3(doorX + 0.25f, bottom, doorZ - shift) - eye), size, LandingDoorColour});
            out.push_back(
                {Translation(glm::vec3(doorX + 0.25f, bottom, doorZ + half + shift) - eye), size, LandingDoorColour});
        }
    }
}

void ScenePasses::DoorPanels(const Scene::DoorPanel& door, const glm::vec3& eye, std::vector<Panel>& out)
{
    // The 0.5-thick panel stands in the middle of its one-voxel wall.
    const glm::vec3 p = door.Base + (door.AlongZ ? glm::vec3(0.25f, 0.0f, 0.0f) : glm::vec3(0.0f, 0.0f, 0.25f));
    // The direction in which the wall runs; sliding leaves move along it.
    const glm::vec3 axis = door.AlongZ ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(1.0f, 0.0f, 0.0f);
    if (door.Slide) {
        const float half = door.Width * 0.5f;
        const float shift = door.Open01 * half;
        // Each leaf covers half the doorway and slides outward by up to its own width. Unlike
        // landing doors, fully open leaves are still drawn.
        const glm::vec3 size = door.AlongZ ? glm::vec3(0.5f, door.Height, half) : glm::vec3(half, door.Height, 0.5f);
        out.push_back({Translation(p - axis * shift - eye), size, door.Color});
        out.push_back({Translation(p + axis * (half + shift) - eye), size, door.Color});
        return;
    }
    // Fully open is 1.9 radians, about 109 degrees, and half open about 54. The sign depends on
    // the wall so that the panel first swings toward +x from a wall along z and toward +z from a
    // wall along x.
    const float angle = door.Open01 * 1.9f * (door.AlongZ ? 1.0f : -1.0f);
    // The rotation comes after the translation in the product, so the panel turns about its own
    // edge at `p`, which acts as the hinge, and not about the eye.
    const glm::mat4 base = glm::rotate(Translation(p - eye), angle, glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::vec3 size =
        door.AlongZ ? glm::vec3(0.5f, door.Height, door.Width) : glm::vec3(door.Width, door.Height, 0.5f);
    out.push_back({base, size, door.Color});
}

void ScenePasses::RenderLifts(const glm::vec3& eye)
{
    Rendering::VehicleRenderer* vehicles = m_renderers.Vehicles();
    const BuiltWorld* world = m_inputs.World();
    if (vehicles == nullptr || world == nullptr || !world->Lifts)
        return;
    // Taken once, so that all lifts of the frame are sampled at the same tick.
    const double simTicks = m_inputs.SimTicks();
    m_panels.clear();
    for (const WorldGen::Structures::LiftLayout& lift : world->Lifts->Lifts()) {
        if (!LiftInReach(lift, eye))
            continue;
        LiftPanels(lift, world->Lifts->SampleOf(lift, simTicks), eye, m_panels);
    }
    for (const Panel& panel : m_panels)
        vehicles->DrawPanel(panel.Base, panel.Size, panel.Colour);
}

void ScenePasses::RenderBuildingDoors(const glm::vec3& eye)
{
    Rendering::VehicleRenderer* vehicles = m_renderers.Vehicles();
    const BuiltWorld* world = m_inputs.World();
    if (vehicles == nullptr || world == nullptr || !world->Doors)
        return;
    m_panels.clear();
    // There is no distance test here, unlike for lifts: all panels that Doors supplies are drawn.
    for (const Scene::DoorPanel& door : world->Doors->Panels())
        DoorPanels(door, eye, m_panels);
    for (const Panel& panel : m_panels)
        vehicles->DrawPanel(panel.Base, panel.Size, panel.Colour);
}

} // namespace Kestrelmoor::Client
