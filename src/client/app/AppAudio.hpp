#pragma once

#include <functional>
#include <memory>

#include "client/app/menu/AppSettings.hpp"
#include "client/audio/AudioEngine.hpp"
#include "client/audio/GameAudio.hpp"

namespace Kestrelmoor::Client {

// The application's sound: the game audio driver over the one audio engine, created when the
// window loads and disposed first of everything at shutdown. The saved volumes apply at load in
// every run, scripted ones included.
class AppAudio {
public:
    using EngineFactory = std::function<std::unique_ptr<Audio::AudioEngine>()>;

    // The factory makes the engine at load; by default the real device, else the silent output.
    explicit AppAudio(const AppSettings& settings, EngineFactory factory = &Audio::AudioEngine::Create);
    AppAudio(const AppAudio&) = delete;
    AppAudio& operator=(const AppAudio&) = delete;

    // Creates the engine and the driver over it, and applies the saved volumes once.
    void OnLoad();
    // Hands the four volume settings to the engine; nothing without one.
    void ApplyAudioVolumes();
    // None before load and after dispose.
    Audio::AudioEngine* Engine() { return m_game ? &m_game->Engine() : nullptr; }
    Audio::GameAudio* Game() { return m_game.get(); }
    // The interface's click (menus, quest dialogs); nothing without an engine.
    void PlayClick();
    // Releases the output device through the driver; safe to call more than once.
    void Dispose();

private:
    const AppSettings& m_settings;
    EngineFactory m_factory;
    std::unique_ptr<Audio::GameAudio> m_game;
};

} // namespace Kestrelmoor::Client
