/*
 * Builds the table of sound events from the first usable of three sources: a file on disk, JSON
 * embedded in the program, or a hard-coded list. The JSON sources go through Parse, which hands
 * its rows to FromEvents; the hard-coded list goes there directly, so blank ids, refused licences
 * and duplicates are treated alike for every source. A missing source or a caught error moves the
 * search on. A manifest that parses but holds no events does not: it ends the search with an empty
 * table.
 */
#include "client/audio/SoundManifest.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "client/config/ProgramResources.hpp"
#include "client/state/ClientJsonContext.hpp"
#include "core/Log.hpp"
#include "core/RecordText.hpp"
#include "platform/File.hpp"
#include "platform/ProgramFolder.hpp"

namespace Kestrelmoor::Client::Audio {

namespace {

// None, an empty string and a string of nothing but ASCII white space all count as blank; all_of
// is true for an empty range.
bool IsBlank(const std::optional<std::string>& text)
{
    return !text || std::all_of(text->begin(), text->end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
}

SoundEvent Row(const char* id, const char* category, const char* file, std::vector<std::string> variants, float gain,
               bool loop, float pitchJitter, float minDistance, float maxDistance)
{
    SoundEvent e;
    e.Id = id;
    e.Category = category;
    // A null file must stay none, as a std::string cannot be built from a null pointer. The
    // motor.bus and motor.car rows rely on this.
    if (file != nullptr)
        e.File = file;
    e.Gain = gain;
    e.Loop = loop;
    e.PitchJitter = pitchJitter;
    e.MinDistance = minDistance;
    e.MaxDistance = maxDistance;
    // Stored as none rather than as an empty list, which the defaulted comparison would treat as
    // different.
    if (!variants.empty())
        e.Variants = std::move(variants);
    return e;
}

// A bare file name has no parent, so its folder comes out empty.
std::string ParseFolder(const std::filesystem::path& path)
{
    return path.parent_path().string();
}

} // namespace

std::string SoundManifest::ManifestFile::ToString() const
{
    std::string events = "[";
    if (Events) {
        for (std::size_t i = 0; i < Events->size(); ++i)
            events += (i > 0 ? ", " : "") + (*Events)[i].ToString();
    }
    events += "]";
    return Core::RecordText(TypeName).Field("Version", Version).Field("Events", Events ? events : "").Str();
}

// The pointer refers into the map: it is null for an unknown id and dangles once the entry or the
// manifest is gone. The map's transparent comparison takes the view without building a string.
const SoundEvent* SoundManifest::Find(std::string_view id) const
{
    const auto it = Events.find(id);
    return it == Events.end() ? nullptr : &it->second;
}

std::filesystem::path SoundManifest::DefaultPath()
{
    const std::filesystem::path folder = Platform::ProgramFolder();
    const std::filesystem::path inAudio = folder / "Audio" / ResourceName;
    std::error_code ec;
    // With an error code, a failed query counts as no file instead of throwing.
    if (std::filesystem::is_regular_file(inAudio, ec))
        return inAudio;
    // Returned without a check that it exists; Load makes that check itself.
    return folder / ResourceName;
}

SoundManifest SoundManifest::Load(const std::filesystem::path& path)
{
    std::error_code ec;
    if (!path.empty() && std::filesystem::is_regular_file(path, ec)) {
        try {
            const std::vector<std::uint8_t> bytes = Platform::File::OpenForRead(path).ReadAll(MaxFileBytes);
            // The view borrows from bytes, which outlives the call, and the manifest returned
            // holds its own strings.
            return Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                         ParseFolder(path));
        } catch (const std::system_error& e) {
            // Leaving the handler without a return is what carries control on to the embedded
            // copy.
            Core::LogLine("audio", fmt::format("manifest override unreadable ({}) - trying embedded", e.what()));
        } catch (const JsonFileError& e) {
            Core::LogLine("audio", fmt::format("manifest override unreadable ({}) - trying embedded", e.what()));
        }
    }
    if (const auto embedded = EmbeddedJson()) {
        try {
            // Embedded text has no folder of its own, so relative sample paths start from the
            // program folder.
            return Parse(*embedded, Platform::ProgramFolder().string());
        } catch (const JsonFileError& e) {
            Core::LogLine("audio", fmt::format("embedded manifest malformed ({}) - using built-in set", e.what()));
        }
    }
    const std::vector<SoundEvent> builtIn = BuiltInEvents();
    return FromEvents(builtIn, {});
}

SoundManifest SoundManifest::Parse(std::string_view json, std::string baseDirectory)
{
    const auto file = ClientJsonContext::Deserialize<ManifestFile>(json);
    if (!file || !file->Events)
        return FromEvents({}, std::move(baseDirectory));
    return FromEvents(*file->Events, std::move(baseDirectory));
}

SoundManifest SoundManifest::FromEvents(std::span<const SoundEvent> events, std::string baseDirectory)
{
    SoundManifest manifest;
    manifest.BaseDirectory = std::move(baseDirectory);
    for (const SoundEvent& event : events) {
        if (IsBlank(event.Id))
            continue;
        // The caller's rows are read-only, so the samples are stripped from a copy.
        SoundEvent kept = event;
        // A row without an attribution passes unchecked. A refused row loses its samples but keeps
        // its id, gain and distances, so Find still returns it.
        if (event.Attribution && !event.Attribution->LicenseAllowed()) {
            Core::LogLine("audio", fmt::format("REFUSED '{}': license '{}' is NonCommercial/NoDerivatives - sample "
                                               "ignored, synthesized fallback kept",
                                               *event.Id, event.Attribution->License.value_or("")));
            kept.File.reset();
            kept.Variants.reset();
            kept.Attribution.reset();
        }
        // The later row replaces the whole event and no members are merged: two "footstep" rows
        // with gains 0.4 and 0.5 leave one event with 0.5. Ids are not trimmed, so " footstep"
        // would be a separate entry.
        manifest.Events.insert_or_assign(*event.Id, std::move(kept));
    }
    return manifest;
}

std::optional<std::string> SoundManifest::EmbeddedJson()
{
    const Core::ResourceTable& resources = ProgramResources();
    auto resource = resources.Find(ResourceName);
    // The exact name goes first; the fallback accepts a longer resource name that ends in it, in
    // any case.
    if (!resource)
        resource = resources.FindEndingWith(ResourceName, Core::NameMatch::IgnoreCase);
    if (!resource)
        return std::nullopt;
    std::string_view text = resource->Text();
    // A UTF-8 byte order mark is dropped so that the text starts with the JSON itself. On a text
    // shorter than three bytes substr returns what there is, so an empty resource passes through.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    return std::string(text);
}

std::vector<SoundEvent> SoundManifest::BuiltInEvents()
{
    // The maximum distance of the ui and ambient rows, in voxels; the sfx rows have ranges from 40
    // to 520.
    const float far = 1000000.0f;
    // The numbers after the variants are gain, loop, pitch jitter, minimum and maximum distance.
    // Each id appears once and no row has an attribution, so FromEvents keeps every row with its
    // samples.
    return {
        Row("door.hiss.open", "sfx", "assets/audio/door-hiss-open.wav", {}, 0.85f, false, 0.05f, 4, 96),
        Row("door.hiss.close", "sfx", "assets/audio/door-hiss-close.wav", {}, 0.8f, false, 0.05f, 4, 96),
        Row("brake.squeal", "sfx", "assets/audio/brake-squeal.wav", {"assets/audio/brake-squeal-2.wav"}, 0.7f, false,
            0.08f, 8, 220),
        Row("footstep", "sfx", "assets/audio/footstep-1.wav",
            {"assets/audio/footstep-2.wav", "assets/audio/footstep-3.wav", "assets/audio/footstep-4.wav"}, 0.45f, false,
            0.12f, 2, 40),
        Row("station.chime", "sfx", "assets/audio/station-chime.wav", {}, 0.6f, false, 0, 8, 160),
        Row("ride.board", "ui", "assets/audio/ride-board.wav", {}, 0.55f, false, 0, 1, far),
        Row("ride.alight", "ui", "assets/audio/ride-alight.wav", {}, 0.55f, false, 0, 1, far),
        Row("motor.train", "sfx", "assets/audio/motor-train.wav", {}, 1.0f, true, 0, 10, 320),
        Row("motor.express", "sfx", "assets/audio/motor-express.wav", {}, 1.0f, true, 0, 14, 520),
        Row("motor.subway", "sfx", "assets/audio/motor-subway.wav", {}, 0.95f, true, 0, 8, 200),
        Row("motor.bus", "sfx", nullptr, {}, 0.85f, true, 0, 6, 160),
        Row("motor.car", "sfx", nullptr, {}, 0.75f, true, 0, 5, 120),
        Row("ambient.city", "ambient", "assets/audio/ambient-city.wav", {}, 0.5f, true, 0, 1, far),
        Row("ambient.nature", "ambient", "assets/audio/ambient-park.wav", {}, 0.55f, true, 0, 1, far),
        Row("ambient.night", "ambient", "assets/audio/ambient-night.wav", {}, 0.4f, true, 0, 1, far),
        Row("ambient.water", "ambient", "assets/audio/ambient-water.wav", {}, 0.5f, true, 0, 1, far),
        Row("ui.click", "ui", "assets/audio/ui-click.wav", {}, 0.5f, false, 0, 1, far),
    };
}

} // namespace Kestrelmoor::Client::Audio
