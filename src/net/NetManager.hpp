#pragma once

#include <memory>

#include "net/EventBasedNetListener.hpp"
#include "net/NetManagerBase.hpp"

namespace Kestrelmoor::Net {

// The manager the application uses: the transport engine with the listener its events go to.
class NetManager final : public NetManagerBase {
public:
    explicit NetManager(EventBasedNetListener& listener,
                        std::shared_ptr<const Platform::IMonotonicClock> clock = nullptr);
    ~NetManager() override;

protected:
    void ProcessEvent(NetEvent& event) override;

private:
    EventBasedNetListener& m_listener;
};

} // namespace Kestrelmoor::Net
