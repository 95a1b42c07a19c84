#pragma once

#include <cstdint>

namespace Kestrelmoor::Client::Audio {

// A linear congruential white-noise source with a three-pole pink filter behind it.
struct NoiseGen {
    std::uint32_t State = 0x1234567u;
    float B0 = 0.0f;
    float B1 = 0.0f;
    float B2 = 0.0f;

    NoiseGen() = default;
    // A seed of 0 would leave the generator on a short cycle; it takes a fixed state instead.
    explicit NoiseGen(std::uint32_t seed) : State(seed == 0 ? 0x1234567u : seed) {}

    // The generator the one-shot recipes start from a 64-bit hash: its low 32 bits, made odd.
    static NoiseGen FromHash(std::uint64_t h) { return NoiseGen(static_cast<std::uint32_t>(h) | 1u); }

    // Uniform in [-1, 1).
    float White()
    {
        State = State * 1664525u + 1013904223u;
        return static_cast<float>(State >> 8) * (1.0f / 8388608.0f) - 1.0f;
    }

    float Pink()
    {
        const float w = White();
        B0 = 0.99765f * B0 + 0.099046f * w;
        B1 = 0.963f * B1 + 0.2965164f * w;
        B2 = 0.57f * B2 + 1.0526913f * w;
        return (B0 + B1 + B2 + 0.1848f * w) * 0.2f;
    }
};

} // namespace Kestrelmoor::Client::Audio
