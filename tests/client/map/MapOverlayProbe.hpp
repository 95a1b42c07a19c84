#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/map/MapOverlay.hpp"

namespace Kestrelmoor::Tests {

// Tile textures numbered from 1, without a GL context.
class NumberingUploader final : public Client::IMapTileUploader {
public:
    std::uint32_t Upload(const Client::MapTileImage&) override { return ++Next; }
    void Delete(std::uint32_t) override {}
    std::uint32_t Next = 0;
};

// The tile rectangles the overlay asks to be drawn.
class RecordingTileDrawer final : public Client::IMapTileDrawer {
public:
    struct Rect {
        std::uint32_t Texture;
        float X, Y, Size;
    };
    struct Log {
        std::vector<Rect> Rects;
        int Frames = 0;
        bool Disposed = false;
    };
    explicit RecordingTileDrawer(std::shared_ptr<Log> log) : m_log(std::move(log)) {}
    void Begin(float, float) override
    {
        ++m_log->Frames;
        m_log->Rects.clear();
    }
    void Draw(std::uint32_t texture, float x, float y, float size) override
    {
        m_log->Rects.push_back({texture, x, y, size});
    }
    void End() override {}
    void Dispose() override { m_log->Disposed = true; }

private:
    std::shared_ptr<Log> m_log;
};

// An overlay over a plain tile source with one builder and no GL.
inline std::unique_ptr<Client::MapOverlay> MakeTestOverlay(std::shared_ptr<RecordingTileDrawer::Log> log = nullptr)
{
    std::unique_ptr<Client::IMapTileDrawer> drawer;
    if (log)
        drawer = std::make_unique<RecordingTileDrawer>(std::move(log));
    return std::make_unique<Client::MapOverlay>(
        std::make_unique<NumberingUploader>(), std::move(drawer),
        [](std::int64_t, std::int64_t) { return Client::MapTileImage{}; }, nullptr, 1);
}

} // namespace Kestrelmoor::Tests
