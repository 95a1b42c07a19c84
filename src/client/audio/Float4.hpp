#pragma once

#include <cstdint>

namespace Kestrelmoor::Client::Audio {

// Four floats worked on side by side (one SSE register on x86-64, plain floats elsewhere), for
// the synthesizers' per-sample inner loops. Each lane does exactly the arithmetic one float would,
// so results do not depend on how many lanes the machine has.
class Float4 {
public:
    using Lanes = float __attribute__((vector_size(16)));
    using Mask = std::int32_t __attribute__((vector_size(16)));

    static Lanes Splat(float v) { return Lanes{v, v, v, v}; }
    static Lanes Load(const float* p) { return Lanes{p[0], p[1], p[2], p[3]}; }
    static void Store(Lanes v, float* p)
    {
        for (int i = 0; i < 4; ++i)
            p[i] = v[i];
    }

    [[gnu::always_inline]] static Lanes Min(Lanes a, Lanes b) { return a < b ? a : b; }
    [[gnu::always_inline]] static Lanes Max(Lanes a, Lanes b) { return a > b ? a : b; }
    [[gnu::always_inline]] static Lanes Abs(Lanes a) { return Bits(Mask(a) & 0x7FFFFFFF); }
    // Per lane: v where the mask is set, else 0.
    [[gnu::always_inline]] static Lanes Keep(Mask mask, Lanes v) { return Bits(Mask(v) & mask); }

    // sin(2 pi p) of phases p in [0, 1), as cos(2 pi (p - 1/4)) folded by symmetry onto a quarter
    // turn and summed as an odd polynomial to x^11. Within 2e-7 of the true sine, as close as
    // sin(2 pi p) evaluated in single precision gets with its rounded product.
    [[gnu::always_inline]] static Lanes SinTurns(Lanes p)
    {
        const Lanes z = p - 0.25f;
        // The distance of z from the nearest whole turn, in [0, 1/2].
        const Lanes u = Min(Abs(z), Splat(1.0f) - z);
        const Lanes x = 0.25f - u;
        const Lanes x2 = x * x;
        return x * (6.2831853f +
                    x2 * (-41.341702f + x2 * (81.605249f + x2 * (-76.705860f + x2 * (42.058694f + x2 * -15.094643f)))));
    }

    // The fractional part of phases in [0, 2): a phase in [0, 1) advanced by less than a turn.
    [[gnu::always_inline]] static Lanes Wrap(Lanes x) { return x - Keep(x >= 1.0f, Splat(1.0f)); }

private:
    // The same bits read as floats (a vector cast reinterprets, it does not convert).
    [[gnu::always_inline]] static Lanes Bits(Mask m) { return reinterpret_cast<Lanes>(m); }
};

} // namespace Kestrelmoor::Client::Audio
