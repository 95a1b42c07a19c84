#include "client/world/GenCacheRegistry.hpp"

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

namespace Kestrelmoor::Client::World {

namespace {

namespace fs = std::filesystem;

// The caches by directory. An entry whose cache has expired is being closed by its last owner,
// who erases it once the cache (and its directory lock) is gone.
struct OpenGenCaches {
    std::mutex Mutex;
    std::condition_variable Released;
    std::map<std::string, std::weak_ptr<Core::Worlds::GenChunkCache>> ByDirectory;

    static OpenGenCaches& Instance()
    {
        static OpenGenCaches caches;
        return caches;
    }
};

std::string DirectoryKey(const fs::path& parentDir)
{
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(parentDir, error);
    return (error ? fs::absolute(parentDir).lexically_normal() : resolved).string();
}

} // namespace

std::shared_ptr<Core::Worlds::GenChunkCache> GenCacheRegistry::Open(const fs::path& parentDir, std::uint64_t seed,
                                                                    const Core::Worlds::GenChunkCacheOptions& options,
                                                                    Core::Worlds::GenChunkCache::LogFn log)
{
    if (!options.Enabled)
        return nullptr;
    const std::string key = DirectoryKey(parentDir);
    OpenGenCaches& caches = OpenGenCaches::Instance();
    std::unique_lock lock(caches.Mutex);
    for (auto it = caches.ByDirectory.find(key); it != caches.ByDirectory.end(); it = caches.ByDirectory.find(key)) {
        if (std::shared_ptr<Core::Worlds::GenChunkCache> open = it->second.lock()) {
            open->SetResidentByteCap(options.ResidentCap);
            return open;
        }
        // Its last owner is flushing and closing it: the directory is free once the entry goes.
        caches.Released.wait(lock);
    }
    std::unique_ptr<Core::Worlds::GenChunkCache> made =
        Core::Worlds::GenChunkCache::MaybeCreate(parentDir, seed, options, std::move(log));
    if (!made)
        return nullptr;
    std::shared_ptr<Core::Worlds::GenChunkCache> shared(made.release(), [key](Core::Worlds::GenChunkCache* cache) {
        // The flush of the closing cache runs outside the registry's lock; only an open of the
        // same directory waits for it.
        delete cache;
        OpenGenCaches& owner = OpenGenCaches::Instance();
        {
            const std::lock_guard guard(owner.Mutex);
            const auto it = owner.ByDirectory.find(key);
            if (it != owner.ByDirectory.end() && it->second.expired())
                owner.ByDirectory.erase(it);
        }
        owner.Released.notify_all();
    });
    caches.ByDirectory[key] = shared;
    return shared;
}

bool GenCacheRegistry::IsOpen(const fs::path& parentDir)
{
    OpenGenCaches& caches = OpenGenCaches::Instance();
    const std::lock_guard guard(caches.Mutex);
    const auto it = caches.ByDirectory.find(DirectoryKey(parentDir));
    return it != caches.ByDirectory.end() && !it->second.expired();
}

} // namespace Kestrelmoor::Client::World
