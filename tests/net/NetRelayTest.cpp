// Two real managers talking through a relay that drops, duplicates and reorders datagrams with a
// seeded generator. The transports run on their own threads and clocks, so every wait is for a
// condition (the guard only stops a hang).
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "RelayPair.hpp"
#include "fixtures/WaitUntil.hpp"

namespace Kestrelmoor::Net {
namespace {

using TestPeer::RelayFaults;
using TestPeer::RelayPair;

// Polls both managers until the condition holds; the guard only stops a hang.
testing::AssertionResult WaitUntil(RelayPair& pair, const std::function<bool()>& condition, std::string_view what)
{
    return TestFixtures::WaitUntil(
        [&] {
            pair.managerA.PollEvents();
            pair.managerB.PollEvents();
            return condition();
        },
        what, [] { std::this_thread::sleep_for(std::chrono::microseconds(200)); });
}

std::vector<std::uint8_t> Numbered(std::uint32_t n, std::size_t size)
{
    std::vector<std::uint8_t> out(size, static_cast<std::uint8_t>(n * 7));
    std::memcpy(out.data(), &n, sizeof n);
    return out;
}

std::uint32_t NumberOf(NetPacketReader& reader)
{
    const auto bytes = reader.RemainingBytes();
    std::uint32_t n = 0;
    if (bytes.size() >= sizeof n)
        std::memcpy(&n, bytes.data(), sizeof n);
    return n;
}

TEST(NetRelayThreadsTest, ReliableOrderedArrivesCompleteInOrderOnceThroughLoss)
{
    RelayPair pair(RelayFaults{0.25, 0.1, 0.1, 7});
    ASSERT_TRUE(pair.WaitConnected()) << TestFixtures::WaitedFor("both peers to connect through the relay");
    std::vector<std::uint32_t> received;
    bool rightSizes = true;
    pair.OnReceive = [&](NetPacketReader& reader, std::uint8_t channel, DeliveryMethod method) {
        rightSizes =
            rightSizes && reader.AvailableBytes() == 40 && channel == 0 && method == DeliveryMethod::ReliableOrdered;
        received.push_back(NumberOf(reader));
    };
    constexpr std::uint32_t Count = 1000;
    for (std::uint32_t i = 0; i < Count; ++i)
        pair.peerA->Send(Numbered(i, 40), 0, DeliveryMethod::ReliableOrdered);
    ASSERT_TRUE(WaitUntil(pair, [&] { return received.size() >= Count; }, "every payload")) << received.size();
    pair.PollUntil([] { return false; }, std::chrono::milliseconds(200)); // no late extras
    ASSERT_EQ(received.size(), Count);
    for (std::uint32_t i = 0; i < Count; ++i)
        ASSERT_EQ(received[i], i);
    EXPECT_TRUE(rightSizes);
}

TEST(NetRelayThreadsTest, SequencedPayloadsNeverGoBackwards)
{
    RelayPair pair(RelayFaults{0.1, 0.2, 0.3, 3});
    ASSERT_TRUE(pair.WaitConnected()) << TestFixtures::WaitedFor("both peers to connect through the relay");
    std::vector<std::uint32_t> received;
    pair.OnReceive = [&](NetPacketReader& reader, std::uint8_t, DeliveryMethod) {
        received.push_back(NumberOf(reader));
    };
    constexpr std::uint32_t Count = 500;
    for (std::uint32_t i = 0; i < Count; ++i) {
        pair.peerA->Send(Numbered(i, 16), 0, DeliveryMethod::Sequenced);
        if (i % 20 == 19)
            pair.PollUntil([] { return false; }, std::chrono::milliseconds(20)); // several ticks
    }
    // The last one may be lost: a short look for it, then a wait for enough to compare.
    pair.PollUntil([&] { return !received.empty() && received.back() == Count - 1; }, std::chrono::seconds(5));
    ASSERT_TRUE(WaitUntil(pair, [&] { return received.size() > 10u; }, "more than 10 sequenced payloads"))
        << received.size();
    for (std::size_t i = 1; i < received.size(); ++i)
        ASSERT_LT(received[i - 1], received[i]) << "at " << i;
}

TEST(NetRelayThreadsTest, LargePayloadReassemblesThroughLossAndReordering)
{
    RelayPair pair(RelayFaults{0.25, 0.1, 0.3, 11});
    ASSERT_TRUE(pair.WaitConnected()) << TestFixtures::WaitedFor("both peers to connect through the relay");
    std::vector<std::uint8_t> payload(65550);
    std::mt19937 random(5);
    for (auto& b : payload)
        b = static_cast<std::uint8_t>(random());
    std::vector<std::vector<std::uint8_t>> received;
    pair.OnReceive = [&](NetPacketReader& reader, std::uint8_t, DeliveryMethod) {
        const auto bytes = reader.RemainingBytes();
        received.emplace_back(bytes.begin(), bytes.end());
    };
    pair.peerA->Send(payload, 0, DeliveryMethod::ReliableOrdered);
    ASSERT_TRUE(WaitUntil(pair, [&] { return !received.empty(); }, "the reassembled payload"));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0] == payload);
    // The sender learns of the delivery: its tag comes back once every fragment is acknowledged.
    int delivered = 0;
    pair.listenerA.MessageDeliveredEvent.push_back(
        [&](const std::shared_ptr<NetPeer>&, const DeliveryTag& tag) { delivered += *static_cast<int*>(tag.get()); });
    pair.peerA->Send(payload, 0, DeliveryMethod::ReliableOrdered, std::make_shared<int>(1));
    pair.peerA->Send(std::vector<std::uint8_t>(10, 1), 0, DeliveryMethod::ReliableOrdered, std::make_shared<int>(10));
    ASSERT_TRUE(WaitUntil(pair, [&] { return delivered == 11; }, "both deliveries to be acknowledged")) << delivered;
    // The acknowledgements can reach the sender before the receiver's poll hands the messages out.
    ASSERT_TRUE(WaitUntil(pair, [&] { return received.size() >= 3; }, "the receiver's poll to hand out all three"))
        << received.size();
    EXPECT_EQ(received.size(), 3u);
}

} // namespace
} // namespace Kestrelmoor::Net
