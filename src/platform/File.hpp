#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace Kestrelmoor::Platform {

// An open file with positional reads and writes. Every failure throws std::system_error whose
// message names the path and the operation.
class File {
public:
    static File OpenForRead(const std::filesystem::path& path);
    // Opens for reading and writing, creating the file (mode 0644, less the umask) when missing.
    static File OpenForUpdate(const std::filesystem::path& path);
    // Opens for writing from the start: creates the file (mode 0644, less the umask) or empties an
    // existing one. Others may read it meanwhile.
    static File OpenForReplace(const std::filesystem::path& path);

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    std::int64_t Size() const;
    // The whole file; a file larger than maxBytes is refused before anything is allocated.
    std::vector<std::uint8_t> ReadAll(std::int64_t maxBytes) const;
    // Writes every byte at the offset, resuming short writes. On failure the part already written
    // stays in the file.
    void WriteAt(std::int64_t offset, std::span<const std::uint8_t> bytes);
    void Truncate(std::int64_t size);
    // Waits until the written bytes are on the storage device, so a rename that follows cannot
    // expose an empty or partial file after a crash.
    void Sync();

private:
    File(int fd, std::filesystem::path path) : m_fd(fd), m_path(std::move(path)) {}
    [[noreturn]] void Fail(const char* operation, int error) const;

    int m_fd = -1;
    std::filesystem::path m_path;
};

} // namespace Kestrelmoor::Platform
