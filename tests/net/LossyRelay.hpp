#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "RawUdpPeer.hpp"

namespace Kestrelmoor::Net::TestPeer {

// Faults the relay puts on the datagrams it forwards, drawn from a seeded generator.
struct RelayFaults {
    double Drop = 0;      // share of datagrams lost
    double Duplicate = 0; // share sent twice
    double Reorder = 0;   // share held back and sent after the next one
    std::uint32_t Seed = 1;
};

// Two managers meet through this relay, as two clients of one server: each connects to its own
// side of the relay, which accepts the connection itself (connection number 0) and from then on
// forwards every datagram to the other side, with the faults it was given. So the channels of
// two real managers talk to each other on loopback without either accepting a connection.
class LossyRelay {
public:
    explicit LossyRelay(RelayFaults faults = {}) : m_faults(faults), m_random(faults.Seed)
    {
        m_thread = std::thread([this] { Run(); });
    }
    LossyRelay(const LossyRelay&) = delete;
    LossyRelay& operator=(const LossyRelay&) = delete;
    ~LossyRelay()
    {
        m_stop = true;
        m_thread.join();
    }

    std::uint16_t PortA() const { return m_a.Socket.Port(); }
    std::uint16_t PortB() const { return m_b.Socket.Port(); }
    std::int64_t Forwarded() const { return m_forwarded.load(); }

private:
    struct Side {
        RawUdpPeer Socket;
        std::optional<Platform::IPEndPoint> Client;
        std::optional<std::vector<std::uint8_t>> Held;
    };

    void Run()
    {
        while (!m_stop.load()) {
            bool readyA = false;
            bool readyB = false;
            Platform::UdpSocket::WaitReadable(&m_a.Socket.Raw(), &m_b.Socket.Raw(), 2000, readyA, readyB);
            if (readyA)
                Take(m_a, m_b);
            if (readyB)
                Take(m_b, m_a);
            if (!readyA && !readyB) {
                // A quiet moment: what was held back goes out now.
                Flush(m_b);
                Flush(m_a);
            }
        }
    }

    void Take(Side& from, Side& to)
    {
        auto d = from.Socket.Receive(std::chrono::milliseconds(0));
        if (!d || d->empty())
            return;
        from.Client = from.Socket.LastSender;
        const auto kind = static_cast<PacketProperty>((*d)[0] & 0x1F);
        if (kind == PacketProperty::ConnectRequest && d->size() >= 18) {
            from.Socket.Send(ConnectAcceptBytes(RequestConnectTime(*d), 0, 1));
            return;
        }
        if (!to.Client)
            return;
        std::uniform_real_distribution<double> roll(0.0, 1.0);
        if (roll(m_random) < m_faults.Drop)
            return;
        const bool twice = roll(m_random) < m_faults.Duplicate;
        if (!to.Held && roll(m_random) < m_faults.Reorder) {
            to.Held = std::move(*d);
            return;
        }
        Forward(to, *d);
        if (twice)
            Forward(to, *d);
        Flush(to);
    }

    void Flush(Side& to)
    {
        if (to.Held) {
            Forward(to, *to.Held);
            to.Held.reset();
        }
    }

    void Forward(Side& to, const std::vector<std::uint8_t>& datagram)
    {
        to.Socket.Send(datagram, *to.Client);
        ++m_forwarded;
    }

    RelayFaults m_faults;
    std::mt19937 m_random;
    Side m_a;
    Side m_b;
    std::atomic<bool> m_stop{false};
    std::atomic<std::int64_t> m_forwarded{0};
    std::thread m_thread;
};

} // namespace Kestrelmoor::Net::TestPeer
