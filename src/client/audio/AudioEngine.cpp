/*
 * Plays three kinds of sound through one backend: one-shots that run to their end, looping ambient
 * beds that fade toward a target level, and a limited set of motor voices. Event ids resolve
 * through a cache to manifest entries, whose buffers come from WAV takes or, failing those, from
 * synthesis. Callers state what should sound through PlayOneShot, SetAmbient and
 * UpdateMotorVoices; Update then does the work over time, feeding motor synths, moving bed levels
 * and giving back the sources of finished sounds. Each voice holds a backend source until it is
 * released.
 */
#include "client/audio/AudioEngine.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "client/audio/Dsp.hpp"
#include "client/audio/OneShotSynth.hpp"
#include "client/audio/OpenAlBackend.hpp"
#include "client/audio/ProceduralSounds.hpp"
#include "client/audio/WavFile.hpp"
#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "core/RecordText.hpp"
#include "platform/File.hpp"
#include "platform/ProgramFolder.hpp"

namespace Kestrelmoor::Client::Audio {

namespace {

constexpr glm::vec3 Origin{0.0f};
// Update mixes the beds with this very wide range in place of their events' own distances.
constexpr float EverywhereMin = 1.0f;
constexpr float EverywhereMax = 1000000.0f;
// Below this a target level counts as off and starts no bed.
constexpr float AmbientOffLevel = 0.001f;
// A bed whose target is off gives up its source once its level falls below this. The fade nears
// its target without quite reaching it, so waiting for zero would hold the source far too long.
constexpr float AmbientReleaseLevel = 0.004f;
constexpr float RiddenBoost = 1.6f;
// The audible range assumed when planning a motor whose event the manifest does not list.
constexpr float UnknownMotorRange = 200.0f;

bool IsBlankPath(const std::string& path)
{
    // An empty path counts as blank too, since all_of holds for an empty range.
    return std::all_of(path.begin(), path.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
}

// The motor event used when the manifest has none of that id.
SoundEvent DefaultMotorEvent(const std::string& id)
{
    SoundEvent e;
    e.Id = id;
    e.Category = "sfx";
    e.Gain = 0.7f;
    e.Loop = true;
    e.MinDistance = 8.0f;
    e.MaxDistance = 250.0f;
    return e;
}

std::string Vec3Text(const glm::vec3& v)
{
    return fmt::format("({}, {}, {})", v.x, v.y, v.z);
}

} // namespace

std::string AudioEngine::MotorRequest::ToString() const
{
    return Core::RecordText(TypeName)
        .Field("Key", Key)
        .Field("Profile", Profile.ToString())
        .Field("EventId", EventId)
        .Field("SpeedVoxPerSec", SpeedVoxPerSec)
        .Field("Position", Vec3Text(Position))
        .Field("Velocity", Vec3Text(Velocity))
        .Field("DistanceVoxels", DistanceVoxels)
        .Field("Ridden", Ridden)
        .Str();
}

AudioEngine::AudioEngine(std::unique_ptr<IAudioBackend> backend, SoundManifest manifest)
    : m_backend(std::move(backend)),
      m_manifest(std::move(manifest)),
      m_programFolder(Platform::ProgramFolder())
{
    // The other methods use the backend without a null check, so a missing one has to stop
    // construction here.
    if (!m_backend)
        throw Core::ArgumentNullError("backend");
    // Room is set aside up front so that the per-frame motor planning seldom has to allocate.
    m_candidates.reserve(64);
    m_planScratch.reserve(64);
    m_kept.reserve(MotorVoiceBudget);
}

std::unique_ptr<AudioEngine> AudioEngine::Create()
{
    return std::make_unique<AudioEngine>(OpenAlBackend::TryCreate(), SoundManifest::Load(SoundManifest::DefaultPath()));
}

void AudioEngine::SetVolumes(float master, float sfx, float ambient, float ui)
{
    // NaN becomes 0 before the clamp, which would let it through.
    const auto unit = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
    m_master = unit(master);
    m_sfx = unit(sfx);
    m_ambient = unit(ambient);
    m_ui = unit(ui);
    m_backend->SetListenerGain(m_master);
    // One-shots get their mix when they start and nowhere else, so running ones must be mixed
    // again for a new volume to reach them. Beds and motors pick theirs up in Update and
    // UpdateMotorVoices. The master volume is left out of these products because the listener gain
    // carries it.
    for (const OneShotVoice& voice : m_oneShots)
        m_backend->SetSourceMix(voice.Source, CategoryGain(voice.Category) * voice.Gain, voice.Pitch, voice.MinDistance,
                                voice.MaxDistance);
}

float AudioEngine::CategoryGain(AudioCategory category) const
{
    switch (category) {
    case AudioCategory::Ambient: return m_ambient;
    case AudioCategory::Ui: return m_ui;
    case AudioCategory::Sfx: break;
    }
    return m_sfx;
}

// Looks an event up once and remembers the outcome. Each entry sits in its own heap allocation, so
// the returned pointer stays good while the map grows.
AudioEngine::EventAudio* AudioEngine::Resolve(std::string_view id)
{
    if (const auto it = m_events.find(id); it != m_events.end())
        return it->second.get();
    const SoundEvent* event = m_manifest.Find(id);
    if (event == nullptr) {
        Core::LogLine("audio", fmt::format("unknown event '{}' - ignored", id));
        // The null entry remembers the miss, so an unknown id is logged once and not on every
        // play.
        m_events.emplace(std::string(id), nullptr);
        return nullptr;
    }
    auto audio = std::make_unique<EventAudio>();
    audio->Event = *event;
    EventAudio* result = audio.get();
    m_events.emplace(std::string(id), std::move(audio));
    return result;
}

// Tries a relative path in the manifest's folder and then in the program folder, so the manifest's
// copy wins when both exist. The error code overload makes a failed file check count as not found
// instead of throwing.
std::optional<std::filesystem::path> AudioEngine::ResolvePath(const std::string& path) const
{
    const std::filesystem::path given(path);
    std::error_code ec;
    if (given.is_absolute())
        return std::filesystem::is_regular_file(given, ec) ? std::optional(given) : std::nullopt;
    for (const std::filesystem::path& root : {std::filesystem::path(m_manifest.BaseDirectory), m_programFolder}) {
        // An empty root would leave the path relative to the working directory.
        if (root.empty())
            continue;
        const std::filesystem::path joined = root / given;
        if (std::filesystem::is_regular_file(joined, ec))
            return joined;
    }
    return std::nullopt;
}

void AudioEngine::LoadTakes(EventAudio& audio)
{
    // Set before any work, so an event whose files are missing or broken is not read from disk
    // again on each play.
    audio.Loaded = true;
    const SoundEvent& event = audio.Event;
    std::vector<std::string> paths;
    // The order built here, main file and then variants, becomes the order of the takes, and so
    // decides which take a seed selects.
    if (event.File && !event.File->empty())
        paths.push_back(*event.File);
    if (event.Variants)
        for (const std::string& variant : *event.Variants)
            if (!IsBlankPath(variant))
                paths.push_back(variant);
    const std::string& id = *event.Id;
    for (const std::string& path : paths) {
        const auto found = ResolvePath(path);
        // Missing files are passed over without a log line; if none can be loaded, PickBuffer
        // turns to synthesis.
        if (!found)
            continue;
        // Errors are caught per file, so one bad take does not cost the event its others.
        try {
            const std::vector<std::uint8_t> bytes = Platform::File::OpenForRead(*found).ReadAll(MaxSampleFileBytes);
            const WavFile wav = WavFile::Parse(bytes);
            audio.Takes.push_back(m_backend->CreateBuffer(wav.Samples, wav.SampleRate));
        } catch (const std::system_error& e) {
            Core::LogLine("audio", fmt::format("bad WAV for '{}' at {}: {}", id, found->string(), e.what()));
        } catch (const Core::InvalidDataError& e) {
            Core::LogLine("audio", fmt::format("bad WAV for '{}' at {}: {}", id, found->string(), e.what()));
        }
    }
    if (!audio.Takes.empty())
        Core::LogLine("audio", fmt::format("'{}': {} baked take(s) loaded", id, audio.Takes.size()));
}

// Returns a buffer for the event, or 0 when it has no sound. WAV takes come before synthesis, and
// the choice depends on the seed alone, so the same seed gives the same sound again.
std::uint32_t AudioEngine::PickBuffer(EventAudio& audio, std::uint64_t seed)
{
    if (!audio.Loaded)
        LoadTakes(audio);
    if (audio.Takes.size() == 1)
        return audio.Takes.front();
    if (!audio.Takes.empty())
        return audio.Takes[Dsp::Mix(seed ^ 0x7A4Eu) % audio.Takes.size()];
    // The mask reaches every slot only while SynthesizedSlots is a power of two.
    const auto slot = static_cast<std::size_t>(Dsp::Mix(seed) & (SynthesizedSlots - 1));
    if (audio.Synthesized[slot] != 0)
        return audio.Synthesized[slot];
    // Synthesis is seeded by the slot and not by the caller's seed, so each slot holds one fixed
    // variation and the number of buffers stays bounded. Slot 2, for example, is made with seed
    // 81007.
    const auto pcm = FallbackPcm(*audio.Event.Id, audio.Event.CategoryKind(), slot * 40503u + 1u);
    // A missing fallback is not remembered; the slot stays 0 and the next call asks again.
    if (!pcm)
        return 0;
    audio.Synthesized[slot] = m_backend->CreateBuffer(*pcm, Dsp::SampleRate);
    return audio.Synthesized[slot];
}

std::optional<std::vector<std::int16_t>> AudioEngine::FallbackPcm(std::string_view id, AudioCategory category,
                                                                  std::uint64_t seed)
{
    if (id == "door.hiss.open")
        return OneShotSynth::DoorHiss(seed, true);
    if (id == "door.hiss.close")
        return OneShotSynth::DoorHiss(seed, false);
    if (id == "brake.squeal")
        return OneShotSynth::BrakeSqueal(seed);
    if (id == "footstep")
        return OneShotSynth::Footstep(seed);
    if (id == "ui.click" || id == "ride.board" || id == "ride.alight")
        return OneShotSynth::UiClick();
    // Has to come before the category test below, which would otherwise pass an ambient event with
    // one of these ids on to ProceduralSounds.
    if (id == "station.chime" || id == "ambient.water")
        return std::nullopt;
    if (category == AudioCategory::Ambient)
        return ProceduralSounds::Synthesize(id);
    return std::nullopt;
}

// Starts a sound that plays once, and returns false if the event is unknown, has no buffer or
// finds no free source. The source is acquired last, so none of these exits has one to give back.
bool AudioEngine::PlayOneShot(std::string_view id, const glm::vec3& position, const glm::vec3& velocity,
                              std::uint64_t seed)
{
    EventAudio* audio = Resolve(id);
    if (audio == nullptr)
        return false;
    const std::uint32_t buffer = PickBuffer(*audio, seed);
    if (buffer == 0)
        return false;
    const int source = m_backend->AcquireSource();
    if (source < 0)
        return false;
    const SoundEvent& event = audio->Event;
    float pitch = 1.0f;
    // Centres the draw on zero and scales it by the jitter: with a jitter of 0.1, a draw of 0.75
    // gives a pitch of 1.05 and a draw of 0.5 leaves it at 1.
    if (event.PitchJitter > 0.0f)
        pitch = 1.0f + (Dsp::Rand01(Dsp::Mix(seed ^ 0x55Eu), 7) - 0.5f) * 2.0f * event.PitchJitter;
    const AudioCategory category = event.CategoryKind();
    const bool ui = category == AudioCategory::Ui;
    // Interface sounds ignore the caller's position and are placed the same way as the beds and
    // the ridden motor.
    m_backend->SetSourcePlacement(source, ui ? Origin : position, velocity, ui);
    m_backend->SetSourceMix(source, CategoryGain(category) * event.Gain, pitch, event.MinDistance, event.MaxDistance);
    m_backend->PlayBuffer(source, buffer, false);
    // The record keeps the event's gain without the category volume, so SetVolumes can multiply in
    // a new one. Update uses it to release the source after playback.
    m_oneShots.push_back({source, category, event.Gain, pitch, event.MinDistance, event.MaxDistance});
    return true;
}

// Sets the level a bed should move to, starting the bed if needed. A running bed just gets a new
// target, so raising the level during a fade-out carries on from the present loudness without
// restarting the loop.
void AudioEngine::SetAmbient(std::string_view id, float level)
{
    level = std::isnan(level) ? 0.0f : std::clamp(level, 0.0f, 1.0f);
    if (const auto it = m_ambients.find(id); it != m_ambients.end()) {
        it->second.Target = level;
        return;
    }
    if (level <= AmbientOffLevel)
        return;
    EventAudio* audio = Resolve(id);
    if (audio == nullptr)
        return;
    // A constant seed gives the bed the same take each time it starts.
    const std::uint32_t buffer = PickBuffer(*audio, 0);
    if (buffer == 0)
        return;
    const int source = m_backend->AcquireSource();
    if (source < 0)
        return;
    const SoundEvent& event = audio->Event;
    m_backend->SetSourcePlacement(source, Origin, Origin, true);
    // The loop starts silent, and Update raises it from 0 toward the target.
    m_backend->SetSourceMix(source, 0.0f, 1.0f, event.MinDistance, event.MaxDistance);
    m_backend->PlayBuffer(source, buffer, true);
    m_ambients.emplace(std::string(id), AmbientVoice{source, event.Gain, level, 0.0f});
}

// Creates the voice for a motor key and stores it in m_motors. With no free source it returns null
// before anything is stored, so the caller can simply try again.
AudioEngine::MotorVoice* AudioEngine::StartMotorVoice(const MotorRequest& request)
{
    const SoundEvent* listed = m_manifest.Find(request.EventId);
    const SoundEvent event = listed != nullptr ? *listed : DefaultMotorEvent(request.EventId);
    const int source = m_backend->AcquireSource();
    if (source < 0)
        return nullptr;
    MotorVoice voice;
    voice.Profile = request.Profile;
    voice.Event = event;
    voice.Source = source;
    voice.Gain = event.Gain;
    std::uint32_t buffer = 0;
    // An event the manifest does not list resolves to null here, leaving the buffer at 0; the
    // motor then runs on the synth with the default event.
    if (EventAudio* audio = Resolve(request.EventId))
        buffer = PickBuffer(*audio, request.Key);
    // A sampled motor loops by itself in the backend, whereas a synthesized one has nothing queued
    // until Update renders its blocks. The key seeds the synth as well as the choice of take.
    if (buffer != 0) {
        voice.SampleBuffer = buffer;
        m_backend->PlayBuffer(source, buffer, true);
        Core::LogLine("audio", fmt::format("motor '{}' 0x{:012X}: baked sample loaded - the synth is superseded for "
                                           "this event",
                                           request.EventId, request.Key));
    } else {
        voice.Synth = std::make_unique<MotorSynth>(request.Profile, request.Key);
    }
    return &m_motors.insert_or_assign(request.Key, std::move(voice)).first->second;
}

// Brings the motor voices in line with this frame's requests: picks which keys may sound, frees
// the others, then starts or refreshes the chosen ones. Freeing comes before starting so that a
// new motor can use a source given up in the same call.
void AudioEngine::UpdateMotorVoices(std::span<const MotorRequest> requests)
{
    m_candidates.clear();
    for (const MotorRequest& r : requests) {
        const SoundEvent* event = m_manifest.Find(r.EventId);
        // The ridden motor enters the plan at distance 0, however far away its request places it.
        m_candidates.push_back(
            {r.Key, r.Ridden ? 0.0f : r.DistanceVoxels, event != nullptr ? event->MaxDistance : UnknownMotorRange});
    }
    VoicePlan::SelectContinuous(m_candidates, MotorVoiceBudget, m_planScratch, m_kept);
    // The binary search below needs the keys in order.
    std::sort(m_kept.begin(), m_kept.end());
    const auto kept = [this](std::uint64_t key) { return std::binary_search(m_kept.begin(), m_kept.end(), key); };

    for (auto it = m_motors.begin(); it != m_motors.end();) {
        if (kept(it->first)) {
            ++it;
            continue;
        }
        m_backend->ReleaseSource(it->second.Source);
        // Erasing yields the next valid iterator, which is why the loop header does not advance
        // it.
        it = m_motors.erase(it);
    }

    for (const MotorRequest& r : requests) {
        if (!kept(r.Key))
            continue;
        MotorVoice* voice = nullptr;
        if (const auto it = m_motors.find(r.Key); it != m_motors.end())
            voice = &it->second;
        else
            voice = StartMotorVoice(r);
        if (voice == nullptr)
            continue; // no free slot: tried again next frame
        // Written as a comparison so that NaN ends up at 0 along with negative speeds.
        if (voice->Synth)
            voice->Synth->Speed = r.SpeedVoxPerSec > 0.0f ? r.SpeedVoxPerSec : 0.0f;
        voice->Ridden = r.Ridden;
        const float level = voice->SampleBuffer != 0 ? 1.0f : voice->Profile.SynthGain;
        // A sampled motor with event gain 0.7 and an sfx volume of 0.5 gets 0.35, or 0.56 once the
        // ridden boost is applied. Synthesized motors are also scaled by their profile's
        // SynthGain.
        float gain = level * voice->Gain * m_sfx;
        if (r.Ridden) {
            m_backend->SetSourcePlacement(voice->Source, Origin, Origin, true);
            gain *= RiddenBoost;
        } else {
            m_backend->SetSourcePlacement(voice->Source, r.Position, r.Velocity, false);
        }
        m_backend->SetSourceMix(voice->Source, gain, 1.0f, voice->Event.MinDistance, voice->Event.MaxDistance);
    }
}

// Advances the sounds by dt seconds; it has to be called regularly, or synth motors run out of
// queued blocks and finished one-shots keep their sources.
void AudioEngine::Update(float dt)
{
    for (auto& [key, voice] : m_motors) {
        if (!voice.Synth)
            continue;
        // Tops the queue up to StreamDepth. The upper bound spreads the refilling of an empty
        // queue over several calls, and the lower one covers a queue that is already full.
        const int blocks = std::clamp(StreamDepth - m_backend->QueuedBlocks(voice.Source), 0, MaxBlocksPerFrame);
        for (int i = 0; i < blocks; ++i) {
            voice.Synth->Render(m_block);
            m_backend->QueueBlock(voice.Source, m_block, Dsp::SampleRate);
        }
    }

    // A half-life of 0.5 s, whatever the frame rate.
    const float k = std::pow(0.5f, 2.0f * dt);
    // Ids are gathered first and erased after the loop, because erasing the current entry would
    // break the iteration.
    m_fadedOut.clear();
    for (auto& [id, bed] : m_ambients) {
        // A step of 0.25 s has k near 0.707 and covers about 29 percent of the remaining distance;
        // two such steps cover half, the same as one step of 0.5 s.
        bed.Current += (1.0f - k) * (bed.Target - bed.Current);
        if (bed.Target <= AmbientOffLevel && bed.Current < AmbientReleaseLevel) {
            m_backend->ReleaseSource(bed.Source);
            m_fadedOut.push_back(id);
        } else {
            m_backend->SetSourceMix(bed.Source, bed.Current * bed.EventGain * m_ambient, 1.0f, EverywhereMin,
                                    EverywhereMax);
        }
    }
    for (const std::string& id : m_fadedOut)
        m_ambients.erase(id);

    // Runs backward so that an erase shifts only entries already checked.
    for (std::size_t i = m_oneShots.size(); i-- > 0;) {
        if (m_backend->IsPlaying(m_oneShots[i].Source))
            continue;
        m_backend->ReleaseSource(m_oneShots[i].Source);
        m_oneShots.erase(m_oneShots.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Describes one motor for display: a ridden one if there is any, else the first in the map's
// order. With no motors the default record is returned.
AudioEngine::MotorTelemetry AudioEngine::FirstMotorTelemetry() const
{
    const std::pair<const std::uint64_t, MotorVoice>* chosen = nullptr;
    for (const auto& entry : m_motors) {
        if (entry.second.Ridden) {
            chosen = &entry;
            break;
        }
        if (chosen == nullptr)
            chosen = &entry;
    }
    MotorTelemetry t;
    if (chosen == nullptr)
        return t;
    const MotorVoice& voice = chosen->second;
    const bool sample = voice.SampleBuffer != 0;
    t.Found = true;
    t.Label = voice.Profile.Name + (sample ? ":sample" : "");
    t.Key = chosen->first;
    // Sampled motors have no synth to ask, so they report 0 for frequency and synth gain.
    t.FundamentalHz = voice.Synth ? voice.Synth->LastHz() : 0.0f;
    t.SynthGain = voice.Synth ? voice.Synth->LastGain() : 0.0f;
    // Repeats the gain formula of UpdateMotorVoices; the two must change together, or the reported
    // gain will differ from the one applied.
    t.MixGain = (sample ? 1.0f : voice.Profile.SynthGain) * voice.Gain * (voice.Ridden ? RiddenBoost : 1.0f) * m_sfx;
    t.Ridden = voice.Ridden;
    return t;
}

void AudioEngine::Dispose()
{
    if (m_disposed)
        return;
    // Set before the backend is disposed, so that a repeated call does nothing.
    m_disposed = true;
    m_backend->Dispose();
}

} // namespace Kestrelmoor::Client::Audio
