// Renders one synthesized sound to a mono 16-bit WAV file at 22,050 Hz, for listening and for
// checks: a one-shot (seeded), an ambient bed, or a motor drone at a steady speed. Prints
// "NAME samples=N peak=P" and the XXH64 digest of the samples.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "GridImage.hpp"
#include "ToolCommand.hpp"
#include "ToolOptions.hpp"
#include "client/audio/Dsp.hpp"
#include "client/audio/MotorProfile.hpp"
#include "client/audio/MotorSynth.hpp"
#include "client/audio/OneShotSynth.hpp"
#include "client/audio/ProceduralSounds.hpp"
#include "core/NumberText.hpp"
#include "fixtures/WavBytes.hpp"

namespace Kestrelmoor::Tool {

// Looks up the sound by name in a fixed table, checks that only options fitting its kind were
// given, and renders it through the one function its table entry supplies. Motors are the
// exception: their entry supplies a profile, which a synthesizer then streams block by block. The
// finished samples go to a temporary file that is renamed over the target, and only after that
// succeeds are the peak and digest printed.
int RunSynth(std::span<const std::string> args);

namespace {

using namespace Client::Audio;
using Samples = std::vector<std::int16_t>;

const ToolCommand SynthCommand =
    RegisterCommand({"synth",
                     "door.hiss.open|door.hiss.close|brake.squeal|footstep|ui.click|ambient.city|ambient.nature|"
                     "ambient.night|motor.train|motor.express|motor.subway|motor.bus|motor.car [--seed S] [--speed V] "
                     "[--seconds T] OUT.wav",
                     RunSynth});

constexpr float MaxSpeed = 100000.0f;
constexpr std::int64_t MaxSeconds = 600;

// What a sound takes: a seed (one-shots, motors), a speed and a length (motors).
enum class Kind { Seeded, Fixed, Motor };

// Exactly one of the three function pointers is set, the one that Takes names; the others are
// null. RunSynth picks the pointer by Takes without a null check, so a new entry must keep the two
// in step.
struct Sound {
    std::string_view Name;
    Kind Takes;
    Samples (*Seeded)(std::uint64_t seed);
    Samples (*Fixed)();
    const MotorProfile& (*Profile)();
};

// The lambdas capture nothing, so they convert to plain function pointers while fixing the open or
// close argument of DoorHiss. A new sound needs a larger array size and its name in the usage text
// above.
const std::array<Sound, 13> Sounds{{
    {"door.hiss.open", Kind::Seeded, [](std::uint64_t s) { return OneShotSynth::DoorHiss(s, true); }, nullptr, nullptr},
    {"door.hiss.close", Kind::Seeded, [](std::uint64_t s) { return OneShotSynth::DoorHiss(s, false); }, nullptr,
     nullptr},
    {"brake.squeal", Kind::Seeded, OneShotSynth::BrakeSqueal, nullptr, nullptr},
    {"footstep", Kind::Seeded, OneShotSynth::Footstep, nullptr, nullptr},
    {"ui.click", Kind::Fixed, nullptr, OneShotSynth::UiClick, nullptr},
    {"ambient.city", Kind::Fixed, nullptr, ProceduralSounds::CityBed, nullptr},
    {"ambient.nature", Kind::Fixed, nullptr, ProceduralSounds::NatureBed, nullptr},
    {"ambient.night", Kind::Fixed, nullptr, ProceduralSounds::NightBed, nullptr},
    {"motor.train", Kind::Motor, nullptr, nullptr, MotorProfile::Train},
    {"motor.express", Kind::Motor, nullptr, nullptr, MotorProfile::Express},
    {"motor.subway", Kind::Motor, nullptr, nullptr, MotorProfile::Subway},
    {"motor.bus", Kind::Motor, nullptr, nullptr, MotorProfile::Bus},
    {"motor.car", Kind::Motor, nullptr, nullptr, MotorProfile::Car},
}};

constexpr std::array<std::string_view, 3> SynthOptionNames{"seed", "speed", "seconds"};

// Of points into the Sounds table, which lives as long as the program. The other initial values
// are the defaults for options left out: seed 0, standing still, two seconds.
struct Request {
    const Sound* Of = nullptr;
    std::uint64_t Seed = 0;
    float Speed = 0.0f;
    std::int64_t Seconds = 2;
    std::string Out;
};

std::optional<Request> ParseSynth(std::span<const std::string> args)
{
    // Must come before args[0] and subspan(1), which both need at least one argument.
    if (args.empty())
        return std::nullopt;
    Request r;
    for (const Sound& s : Sounds)
        if (args[0] == s.Name)
            r.Of = &s;
    // The sound's name is cut off first, and no option is required. An unknown name has left Of
    // null, which is refused here before anything reads through it.
    const auto parsed = ParseOptions(args.subspan(1), SynthOptionNames, {});
    if (r.Of == nullptr || !parsed)
        return std::nullopt;
    r.Out = parsed->Out;
    // Only the options the sound uses.
    const bool seeded = r.Of->Takes != Kind::Fixed;
    const bool motor = r.Of->Takes == Kind::Motor;
    // An option the sound would ignore is an error rather than silently dropped: ui.click refuses
    // --seed, footstep takes --seed but refuses --speed, and motor.bus takes all three.
    if ((parsed->Has("seed") && !seeded) || ((parsed->Has("speed") || parsed->Has("seconds")) && !motor))
        return std::nullopt;
    if (parsed->Has("seed")) {
        const auto seed = ParseSeed(parsed->At("seed"));
        if (!seed)
            return std::nullopt;
        r.Seed = *seed;
    }
    if (parsed->Has("speed")) {
        // ParseFloat writes straight into r.Speed, so the range check reads the parsed value. Both
        // 0 and MaxSpeed are allowed.
        if (Core::NumberText::ParseFloat(parsed->At("speed"), r.Speed) != Core::NumberStatus::Ok || r.Speed < 0.0f ||
            r.Speed > MaxSpeed)
            return std::nullopt;
    }
    if (parsed->Has("seconds")) {
        const auto seconds = ParseBounded(parsed->At("seconds"), 1, MaxSeconds);
        if (!seconds)
            return std::nullopt;
        r.Seconds = *seconds;
    }
    return r;
}

// A motor at a steady speed, streamed in the engine's blocks and cut to the length asked for.
Samples RenderMotor(const MotorProfile& profile, std::uint64_t seed, float speed, std::int64_t seconds)
{
    const auto length = static_cast<std::size_t>(seconds) * Dsp::SampleRate;
    const std::size_t block = MotorSynth::BlockSamples;
    // Rounds up to whole blocks, because every Render call below is given a full one. Two seconds
    // at 22,050 Hz are 44100 samples; if a block were 1024 samples, the buffer would hold 44
    // blocks, or 45056.
    Samples out((length + block - 1) / block * block);
    MotorSynth synth(profile, seed);
    // Set before the first block so that the whole sound is made at this speed.
    synth.Speed = speed;
    // One synth renders all the blocks in order, each following the last in the buffer.
    for (std::size_t at = 0; at < out.size(); at += block)
        synth.Render(std::span(out).subspan(at, block));
    // Drops the surplus of the last block.
    out.resize(length);
    return out;
}

// Mono 16-bit PCM, written beside the target first so a failed write leaves no half file.
bool WriteWav(const std::string& path, const Samples& samples)
{
    const std::vector<std::uint8_t> bytes = TestFixtures::WavBytes::Mono16(samples, Dsp::SampleRate);
    const std::filesystem::path target(path);
    std::filesystem::path temporary = target;
    // Appends to the full name, so a.wav becomes a.wav.tmp in the same directory and the rename
    // does not have to cross file systems.
    temporary += ".tmp";
    {
        // The inner scope closes the stream before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A stream keeps its error state, so this one test also catches a failed open or write.
        if (!out.flush()) {
            std::fprintf(stderr, "kestrelmoor-tool synth: cannot write '%s'\n", path.c_str());
            // Closed first, since some platforms will not delete an open file. An error from the
            // removal is ignored because the write failure has already been reported.
            out.close();
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code ec;
    // Replaces an existing target, which stays untouched until this point.
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        std::fprintf(stderr, "kestrelmoor-tool synth: cannot write '%s': %s\n", path.c_str(), ec.message().c_str());
        // Reuses ec, so the message above has to be printed first.
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

} // namespace

int RunSynth(std::span<const std::string> args)
{
    const auto request = ParseSynth(args);
    if (!request)
        return SynthCommand.PrintUsage();
    const Request& r = *request;
    // The seed reaches only seeded sounds and motors, while speed and length reach only motors.
    const Samples samples = r.Of->Takes == Kind::Seeded  ? r.Of->Seeded(r.Seed)
                            : r.Of->Takes == Kind::Fixed ? r.Of->Fixed()
                                                         : RenderMotor(r.Of->Profile(), r.Seed, r.Speed, r.Seconds);
    if (!WriteWav(r.Out, samples))
        return ExitBadInput;
    int peak = 0;
    for (const std::int16_t s : samples)
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    // The peak is taken as int because the magnitude of -32768 is 32768, which 16 signed bits
    // cannot hold.
    fmt::print("{} samples={} peak={}\n", r.Of->Name, samples.size(), peak);
    // Covers the sample bytes alone, not the WAV header.
    PrintDigest(TestFixtures::WavBytes::Pcm16(samples));
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
