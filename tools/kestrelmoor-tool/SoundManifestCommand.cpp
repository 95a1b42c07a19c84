// Loads a sound manifest as the client does (FILE, else the default path beside the program) and
// prints what it logs, one line per event in ordinal id order and the XXH64 digest of those lines.
#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "GridImage.hpp"
#include "ToolCommand.hpp"
#include "client/audio/SoundManifest.hpp"

namespace Kestrelmoor::Tool {

int RunSoundManifest(std::span<const std::string> args);

namespace {

const ToolCommand SoundManifestCommand = RegisterCommand({"sound-manifest", "[FILE]", RunSoundManifest});

} // namespace

int RunSoundManifest(std::span<const std::string> args)
{
    if (args.size() > 1 || (args.size() == 1 && (args[0].empty() || args[0].starts_with("--"))))
        return SoundManifestCommand.PrintUsage();
    using Client::Audio::SoundManifest;
    const std::filesystem::path path = args.empty() ? SoundManifest::DefaultPath() : std::filesystem::path(args[0]);
    // The manifest's own log lines are written straight to the output; ours must follow them.
    std::fflush(stdout);
    const SoundManifest manifest = SoundManifest::Load(path);
    std::string lines;
    for (const auto& [id, event] : manifest.Events)
        lines += event.ToString() + "\n";
    fmt::print("{}", lines);
    PrintDigest(std::span(reinterpret_cast<const std::uint8_t*>(lines.data()), lines.size()));
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
