#pragma once

#include <cstdint>
#include <memory>

#include "net/EventBasedNetListener.hpp"
#include "net/NetManagerBase.hpp"

namespace Kestrelmoor::Net {

// The manager the application uses: the transport engine with a listener and a channel count.
class NetManager final : public NetManagerBase {
public:
    explicit NetManager(EventBasedNetListener& listener,
                        std::shared_ptr<const Platform::IMonotonicClock> clock = nullptr);
    ~NetManager() override;

    // Channels per delivery method, 1..64; anything else throws ArgumentError
    // "Channels count must be between 1 and 64".
    std::uint8_t ChannelsCount() const { return m_channelsCount; }
    void SetChannelsCount(int value);

protected:
    void ProcessEvent(NetEvent& event) override;

private:
    EventBasedNetListener& m_listener;
    std::uint8_t m_channelsCount = 1;
};

} // namespace Kestrelmoor::Net
