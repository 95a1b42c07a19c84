#pragma once

#include <cstdint>
#include <string>

#include <glm/vec3.hpp>

namespace Kestrelmoor::Protocol {
class INetMessage;
}

namespace Kestrelmoor::Client {

struct ClientOptions;

namespace Probes {

// What probes use of the running client, and no more: the clock, the options, the player and the
// camera, the world clock, what the player rides, the connection, the teleport, the window's close
// and the process exit code. The shell implements it over the application; tests script it.
// Main thread.
class ProbeHost {
public:
    virtual ~ProbeHost() = default;

    // The application clock (seconds since the application was created).
    virtual double Now() const = 0;
    virtual const ClientOptions& Options() const = 0;

    // The player's feet (voxels) and the orbit camera's yaw (radians).
    virtual glm::vec3 PlayerFeet() const = 0;
    virtual float CameraYaw() const = 0;
    // Moves the player's body there at once (zero velocity).
    virtual void TeleportPlayer(const glm::vec3& feet) = 0;

    // The world clock (tenths of a second, 864,000 a day) and the simulation ticks (240 a second).
    virtual std::int64_t WorldClockTicks() const = 0;
    virtual std::int64_t SimTimeTicks() const = 0;

    // What the player rides: the vehicle's actor id and the lift's id, 0 for none.
    virtual std::uint64_t RidingVehicleId() const = 0;
    virtual std::uint64_t RidingLiftId() const = 0;
    // The fast-travel phase by name: "Off", "FadeToMap", "MapShown" or "FadeToWorld".
    virtual std::string FastTravelPhase() const = 0;

    // Sends a message on the connection; false (nothing sent) without a network client.
    virtual bool Send(const Protocol::INetMessage& message) = 0;
    // Whether the client is joined to a server.
    virtual bool Joined() const = 0;

    // Whether the application has a keyboard device.
    virtual bool HasKeyboard() const = 0;

    // Asks the window to close; the main loop ends after the current frame.
    virtual void CloseWindow() = 0;
    virtual int ExitCode() const = 0;
    virtual void SetExitCode(int code) = 0;
};

} // namespace Probes
} // namespace Kestrelmoor::Client
