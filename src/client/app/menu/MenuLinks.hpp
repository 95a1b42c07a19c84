#pragma once

#include "client/app/menu/MenuHost.hpp"

namespace Kestrelmoor::Client {

struct ClientOptions;
class ConnectFlow;
class InputWiring;
class JoinFlightDriver;
class MapShell;
class ProbeShell;
class WorldConstruction;
class WorldView;

// The menu's host over the application's parts: the input's gamepads, tracker and camera, the
// map, the probes' stop panel, the join flight, the connect flow, and the retention budgets of
// the current world's chunk renderer and generated source. Each call reads the parts at the
// moment it is made. Main thread.
class MenuLinks final : public MenuHost {
public:
    struct Parts {
        const ClientOptions& Options;
        InputWiring& Input;
        const MapShell& Map;
        const ProbeShell& Probes;
        const JoinFlightDriver& Flight;
        ConnectFlow& Connect;
        WorldConstruction& Construction;
        WorldView& World;
    };

    explicit MenuLinks(const Parts& parts) : m_parts(parts) {}

    std::optional<glm::vec2> LeftStick() const override;
    void NoteGamepad() override;
    bool MapOpen() const override;
    bool ProbePanelOpen() const override;
    bool JoinFlightExists() const override;
    bool MouseCaptured() const override;
    void BeginConnect() override;
    void ConnectFailed(std::string_view message) override;
    void ReturnToMenu() override;
    void ApplyMemoryBudget(std::int64_t bytes) override;

private:
    Parts m_parts;
};

} // namespace Kestrelmoor::Client
