#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "LossyRelay.hpp"
#include "fixtures/HangGuard.hpp"
#include "net/EventBasedNetListener.hpp"
#include "net/NetManager.hpp"
#include "net/NetPeer.hpp"
#include "protocol/NetDataWriter.hpp"

namespace Kestrelmoor::Net::TestPeer {

// Two managers of this transport in one process, connected to each other through a lossy relay
// (each as a client of its own side). A sends, B receives; both are polled by the caller's thread.
class RelayPair {
public:
    explicit RelayPair(RelayFaults faults = {}, NetSettings settings = DefaultSettings()) : relay(faults)
    {
        listenerB.NetworkReceiveEvent.push_back([this](const std::shared_ptr<NetPeer>&, NetPacketReader& reader,
                                                       std::uint8_t channel, DeliveryMethod method) {
            if (OnReceive)
                OnReceive(reader, channel, method);
        });
        started = managerA.Start(settings) && managerB.Start(settings);
        if (!started)
            return;
        Protocol::NetDataWriter data;
        data.Put(std::string_view(""));
        peerA = managerA.Connect("127.0.0.1", relay.PortA(), data);
        peerB = managerB.Connect("127.0.0.1", relay.PortB(), data);
    }

    static NetSettings DefaultSettings()
    {
        NetSettings s;
        s.UseIPv6 = false;
        s.RecycleAfterDelivery = true;
        s.SetChannelsCount(8);
        return s;
    }

    // Polls both managers until the condition holds or the wait runs out.
    bool PollUntil(const std::function<bool()>& condition, std::chrono::milliseconds wait)
    {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (true) {
            managerA.PollEvents();
            managerB.PollEvents();
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // Until both peers are connected; the guard only stops a hang (the transports run on threads
    // of their own, on a machine that may be busy).
    bool WaitConnected()
    {
        return started && peerA && peerB &&
               PollUntil(
                   [this] { return peerA->State() == PeerState::Connected && peerB->State() == PeerState::Connected; },
                   TestFixtures::HangGuard);
    }

    std::function<void(NetPacketReader& reader, std::uint8_t channel, DeliveryMethod method)> OnReceive;

    LossyRelay relay;
    EventBasedNetListener listenerA;
    EventBasedNetListener listenerB;
    NetManager managerA{listenerA};
    NetManager managerB{listenerB};
    bool started = false;
    std::shared_ptr<NetPeer> peerA;
    std::shared_ptr<NetPeer> peerB;
};

} // namespace Kestrelmoor::Net::TestPeer
