// Reads a WAV file as the audio engine does: prints "samples=N rate=R" and the XXH64 digest of the
// mono samples as 16-bit little-endian words, or why the file is refused.
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "GridImage.hpp"
#include "ToolCommand.hpp"
#include "client/audio/AudioEngine.hpp"
#include "client/audio/WavFile.hpp"
#include "core/Errors.hpp"
#include "fixtures/WavBytes.hpp"
#include "platform/File.hpp"

namespace Kestrelmoor::Tool {

int RunWavInfo(std::span<const std::string> args);

namespace {

const ToolCommand WavInfoCommand = RegisterCommand({"wav-info", "FILE", RunWavInfo});

} // namespace

int RunWavInfo(std::span<const std::string> args)
{
    if (args.size() != 1 || args[0].empty() || args[0].starts_with("--"))
        return WavInfoCommand.PrintUsage();
    using Client::Audio::WavFile;
    WavFile wav;
    try {
        const std::vector<std::uint8_t> bytes =
            Platform::File::OpenForRead(args[0]).ReadAll(Client::Audio::AudioEngine::MaxSampleFileBytes);
        wav = WavFile::Parse(bytes);
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "kestrelmoor-tool wav-info: %s\n", e.what());
        return ExitBadInput;
    } catch (const Core::InvalidDataError& e) {
        std::fprintf(stderr, "kestrelmoor-tool wav-info: %s\n", e.what());
        return ExitBadInput;
    }
    fmt::print("samples={} rate={}\n", wav.Samples.size(), wav.SampleRate);
    PrintDigest(TestFixtures::WavBytes::Pcm16(wav.Samples));
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
