/*
 * Checks the silent back end's bookkeeping: voice slots come from a pool of 48, lowest free index
 * first, and buffer ids count up from 1 whatever the samples. No slot ever reports playing.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "client/audio/NullAudioBackend.hpp"

using namespace Kestrelmoor::Client::Audio;

TEST(NullAudioBackendTest, SlotsAreHandedOutLowestFirst)
{
    NullAudioBackend backend;
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(backend.AcquireSource(), i);
    EXPECT_EQ(backend.AcquireSource(), -1);
    backend.ReleaseSource(5);
    backend.ReleaseSource(-1);
    backend.ReleaseSource(48);
    EXPECT_EQ(backend.AcquireSource(), 5);
    EXPECT_EQ(backend.AcquireSource(), -1);
    backend.ReleaseSource(40);
    backend.ReleaseSource(3);
    EXPECT_EQ(backend.AcquireSource(), 3);
    EXPECT_EQ(backend.AcquireSource(), 40);
}

TEST(NullAudioBackendTest, SilentButCounting)
{
    NullAudioBackend backend;
    const std::vector<std::int16_t> pcm(100, 1000);
    EXPECT_EQ(backend.CreateBuffer(pcm, 22050), 1u);
    EXPECT_EQ(backend.CreateBuffer(pcm, 44100), 2u);
    EXPECT_EQ(backend.CreateBuffer({}, 22050), 3u);
    const int slot = backend.AcquireSource();
    // Slots outside the pool must be accepted as quietly as the acquired one. The constant answer
    // of 3 means a caller topping a stream up to four blocks adds one per pass.
    for (const int s : {slot, -1, 47, 48, 1000}) {
        backend.PlayBuffer(s, 1, true);
        backend.QueueBlock(s, pcm, 22050);
        backend.SetSourceMix(s, 1, 1, 1, 10);
        EXPECT_EQ(backend.QueuedBlocks(s), 3);
        EXPECT_FALSE(backend.IsPlaying(s));
    }
    backend.Dispose();
    backend.Dispose();
}
