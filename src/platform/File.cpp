/*
 * Wraps a POSIX file descriptor and turns failed system calls into exceptions. The open functions
 * get their descriptor from OpenOrThrow, and the File owns it until it is moved from, assigned
 * over or destroyed; -1 marks an object that owns none. Reads and writes pass explicit offsets, so
 * they do not depend on the descriptor's file position. Opens, reads, writes, truncations and
 * syncs interrupted by a signal are repeated, while other errors go to the caller with the
 * operation and path.
 */
#include "platform/File.hpp"

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Kestrelmoor::Platform {

namespace {

int OpenOrThrow(const std::filesystem::path& path, int flags, const char* operation)
{
    int fd;
    do {
        // O_CLOEXEC keeps the descriptor from leaking into programs started with exec. The mode
        // counts only when O_CREAT makes a new file.
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), std::string(operation) + " " + path.string());
    return fd;
}

} // namespace

File File::OpenForRead(const std::filesystem::path& path)
{
    return File(OpenOrThrow(path, O_RDONLY, "open"), path);
}

File File::OpenForUpdate(const std::filesystem::path& path)
{
    return File(OpenOrThrow(path, O_RDWR | O_CREAT, "open for writing"), path);
}

File File::OpenForReplace(const std::filesystem::path& path)
{
    return File(OpenOrThrow(path, O_WRONLY | O_CREAT | O_TRUNC, "create"), path);
}

// Leaving -1 in the source makes its destructor skip the close; otherwise both objects would close
// the same descriptor.
File::File(File&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)) {}

File& File::operator=(File&& other) noexcept
{
    // Without this test, self-assignment would close the descriptor it is about to keep.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

File::~File()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void File::Fail(const char* operation, int error) const
{
    throw std::system_error(error, std::generic_category(), std::string(operation) + " " + m_path.string());
}

std::int64_t File::Size() const
{
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        Fail("stat", errno);
    return static_cast<std::int64_t>(st.st_size);
}

std::vector<std::uint8_t> File::ReadAll(std::int64_t maxBytes) const
{
    const std::int64_t size = Size();
    // The size is taken once and also fixes the buffer, so bytes appended during the read are not
    // returned.
    if (size > maxBytes)
        Fail("read", EFBIG);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(m_fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail("read", errno);
        }
        if (n == 0)
            break; // shrank while reading: keep what is there
        // A short read continues where it stopped: if 6 of 10 bytes arrive, the next call asks for
        // 4 at offset 6.
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

void File::WriteAt(std::int64_t offset, std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(m_fd, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail("write", errno);
        }
        if (n == 0)
            Fail("write", EIO); // no progress on a regular file: give up rather than spin
        done += static_cast<std::size_t>(n);
    }
}

void File::Truncate(std::int64_t size)
{
    int rc;
    do {
        rc = ::ftruncate(m_fd, static_cast<off_t>(size));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        Fail("truncate", errno);
}

void File::Sync()
{
    int rc;
    do {
        rc = ::fsync(m_fd);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        Fail("sync", errno);
}

} // namespace Kestrelmoor::Platform
