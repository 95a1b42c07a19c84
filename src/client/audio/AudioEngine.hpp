#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "client/audio/AudioCategory.hpp"
#include "client/audio/IAudioBackend.hpp"
#include "client/audio/MotorProfile.hpp"
#include "client/audio/MotorSynth.hpp"
#include "client/audio/SoundManifest.hpp"
#include "client/audio/VoicePlan.hpp"

namespace Kestrelmoor::Client::Audio {

// Turns logical sound events into voices on the output back end: one-shots, looping ambient beds
// whose level is set every frame, and continuous motor voices (a baked sample, else a synthesizer
// streamed block by block). Sample takes are loaded on an event's first use; an event without a
// usable sample falls back to a synthesized buffer or stays silent. Never fails over a missing
// file or device. Main thread only.
class AudioEngine {
public:
    // Continuous motor voices never take more than this many of the back end's slots.
    static constexpr int MotorVoiceBudget = 24;
    // Synthesized variants per event without samples.
    static constexpr int SynthesizedSlots = 8;
    // Motor streams are kept this many blocks deep (about 186 ms at 22,050 Hz).
    static constexpr int StreamDepth = 4;
    static constexpr int MaxBlocksPerFrame = 3;
    // The largest sample file read.
    static constexpr std::int64_t MaxSampleFileBytes = 256 << 20;

    struct EventAudio {
        SoundEvent Event;
        std::vector<std::uint32_t> Takes;                          // buffer ids, in load order
        std::array<std::uint32_t, SynthesizedSlots> Synthesized{}; // 0 where none is made yet
        bool Loaded = false;                                       // the takes have been looked for
    };

    // A playing one-shot. Pitch and distances are kept so a volume change re-mixes it as it
    // started.
    struct OneShotVoice {
        int Source = -1;
        AudioCategory Category = AudioCategory::Sfx;
        float Gain = 0.0f; // the event gain
        float Pitch = 1.0f;
        float MinDistance = 1.0f;
        float MaxDistance = 1000000.0f;
    };

    struct AmbientVoice {
        int Source = -1;
        float EventGain = 0.0f;
        float Target = 0.0f;  // wanted level, 0 .. 1
        float Current = 0.0f; // smoothed level
    };

    struct MotorVoice {
        std::unique_ptr<MotorSynth> Synth; // none while a baked sample plays
        MotorProfile Profile;
        SoundEvent Event;
        int Source = -1;
        std::uint32_t SampleBuffer = 0;
        float Gain = 0.0f; // the event gain
        bool Ridden = false;
    };

    // One vehicle that wants its motor heard this frame.
    struct MotorRequest {
        static constexpr std::string_view TypeName = "MotorRequest";

        std::uint64_t Key = 0;
        MotorProfile Profile;
        std::string EventId;
        float SpeedVoxPerSec = 0.0f;
        glm::vec3 Position{0.0f};
        glm::vec3 Velocity{0.0f};
        float DistanceVoxels = 0.0f; // to the listener
        bool Ridden = false;         // the player rides this vehicle

        bool operator==(const MotorRequest&) const = default;
        std::string ToString() const;
    };

    // The voice the driver's periodic log line reports.
    struct MotorTelemetry {
        bool Found = false;
        std::string Label;
        std::uint64_t Key = 0;
        float FundamentalHz = 0.0f;
        float SynthGain = 0.0f;
        float MixGain = 0.0f;
        bool Ridden = false;
    };

    AudioEngine(std::unique_ptr<IAudioBackend> backend, SoundManifest manifest);
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // The engine of a run: the OpenAL back end (or the silent one) and the manifest of the default
    // path.
    static std::unique_ptr<AudioEngine> Create();

    // The output; the menu tells the silent back end apart by its type.
    IAudioBackend& Backend() { return *m_backend; }
    const IAudioBackend& Backend() const { return *m_backend; }
    const SoundManifest& Manifest() const { return m_manifest; }

    float Master() const { return m_master; }
    float Sfx() const { return m_sfx; }
    float Ambient() const { return m_ambient; }
    float Ui() const { return m_ui; }

    // Each clamped to [0, 1]; the master volume acts through the listener gain.
    void SetVolumes(float master, float sfx, float ambient, float ui);
    float CategoryGain(AudioCategory category) const;

    // True when a voice started. Interface sounds play at the listener.
    bool PlayOneShot(std::string_view id, const glm::vec3& position, const glm::vec3& velocity, std::uint64_t seed);
    // The wanted level of an ambient bed (0 .. 1); a bed starts silent and glides there.
    void SetAmbient(std::string_view id, float level);
    // The frame's motors: the nearest within the budget keep or get voices, the rest are released.
    void UpdateMotorVoices(std::span<const MotorRequest> requests);
    // Once per frame after the calls above: streams motor blocks, glides the beds, reaps one-shots.
    void Update(float dt);

    MotorTelemetry FirstMotorTelemetry() const;
    int MotorVoiceCount() const { return static_cast<int>(m_motors.size()); }
    int OneShotVoiceCount() const { return static_cast<int>(m_oneShots.size()); }
    int AmbientVoiceCount() const { return static_cast<int>(m_ambients.size()); }
    const std::vector<OneShotVoice>& OneShots() const { return m_oneShots; }
    const std::map<std::string, AmbientVoice, std::less<>>& Ambients() const { return m_ambients; }

    // Releases the back end (device and context); nothing else is torn down.
    void Dispose();

    // The synthesized stand-in for an event without samples, at 22,050 Hz; none for events that
    // stay silent without a sample and for motors (they have their own synthesizer).
    static std::optional<std::vector<std::int16_t>> FallbackPcm(std::string_view id, AudioCategory category,
                                                                std::uint64_t seed);

private:
    EventAudio* Resolve(std::string_view id);
    std::uint32_t PickBuffer(EventAudio& audio, std::uint64_t seed);
    void LoadTakes(EventAudio& audio);
    std::optional<std::filesystem::path> ResolvePath(const std::string& path) const;
    MotorVoice* StartMotorVoice(const MotorRequest& request);

    std::unique_ptr<IAudioBackend> m_backend;
    SoundManifest m_manifest;
    std::filesystem::path m_programFolder;
    std::map<std::string, std::unique_ptr<EventAudio>, std::less<>> m_events; // null: unknown id
    std::vector<OneShotVoice> m_oneShots;                                     // in start order
    std::map<std::string, AmbientVoice, std::less<>> m_ambients;
    std::map<std::uint64_t, MotorVoice> m_motors;
    std::array<std::int16_t, MotorSynth::BlockSamples> m_block{};
    std::vector<VoicePlan::Candidate> m_candidates;
    std::vector<VoicePlan::Candidate> m_planScratch;
    std::vector<std::uint64_t> m_kept;
    std::vector<std::string> m_fadedOut;
    float m_master = 1.0f;
    float m_sfx = 1.0f;
    float m_ambient = 1.0f;
    float m_ui = 1.0f;
    bool m_disposed = false;
};

} // namespace Kestrelmoor::Client::Audio
