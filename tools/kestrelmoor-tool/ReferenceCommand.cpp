// Prints the reference values of the seed derivation and the random generator, one per line, so
// an implementation elsewhere can be checked against this one.
#include <fmt/format.h>

#include "ToolCommand.hpp"
#include "core/Determinism/DeterministicRng.hpp"
#include "core/Determinism/SeedDerivation.hpp"

namespace Kestrelmoor::Tool {

// Each line shows a call as text beside the value that call returns when the command runs, so no
// expected result is stored here. The label is a separate literal and has to be changed along with
// its call.
int RunReference(std::span<const std::string> args);

namespace {

const ToolCommand ReferenceCommand = RegisterCommand({"reference", "", RunReference});

} // namespace

using Core::Determinism::DeterministicRng;
using Core::Determinism::SeedDerivation;

int RunReference(std::span<const std::string> args)
{
    if (!args.empty())
        return ReferenceCommand.PrintUsage();
    auto hex = [](std::uint64_t v) { return fmt::format("0x{:016X}", v); };
    fmt::print("Mix(0, 0) = {}\n", hex(SeedDerivation::Mix(0, 0)));
    fmt::print("Mix(1, 2) = {}\n", hex(SeedDerivation::Mix(1, 2)));
    fmt::print("Derive(0, \"abc\", 0) = {}\n", hex(SeedDerivation::Derive(0, "abc", 0)));
    fmt::print("Derive(1, -1, 2, 3, 0) = {}\n", hex(SeedDerivation::Derive(1, -1, 2, 3, 0)));
    fmt::print("Derive(1, -1, 2, 3, 7) = {}\n", hex(SeedDerivation::Derive(1, -1, 2, 3, 7)));
    DeterministicRng rng(0);
    // Printed before the first draw, because drawing advances the generator and this line has to
    // show the state as seeding left it.
    const auto& s = rng.State();
    fmt::print("DeterministicRng(0) state = {}, {}, {}, {}\n", hex(s[0]), hex(s[1]), hex(s[2]), hex(s[3]));
    fmt::print("DeterministicRng(0) NextUInt64 = {}\n", hex(rng.NextUInt64()));
    // A second generator from the same seed, so these draws start at the beginning instead of
    // after the NextUInt64 above.
    DeterministicRng draws(0);
    std::string ints;
    for (int i = 0; i < 5; ++i)
        ints += (i == 0 ? "" : ", ") + fmt::format("{}", draws.NextInt(10));
    fmt::print("DeterministicRng(0) NextInt(10) x5 = {}\n", ints);
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
