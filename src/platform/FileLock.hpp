#pragma once

#include <filesystem>
#include <optional>

namespace Kestrelmoor::Platform {

// An exclusive advisory lock (flock) on an existing file or directory, held until the object is
// destroyed. Other processes that ask for the same lock are refused while it is held; so is a
// second lock taken in this process through another open of the same path.
class FileLock {
public:
    // Takes the lock without waiting. Returns none when another holder has it; throws
    // std::system_error when the path cannot be opened or locked for another reason.
    static std::optional<FileLock> TryAcquire(const std::filesystem::path& path);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(int fd) : m_fd(fd) {}
    void Release() noexcept;

    int m_fd = -1;
};

} // namespace Kestrelmoor::Platform
