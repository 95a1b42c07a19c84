/*
 * Reads and writes whole files through Platform::File. Both writers create the parent first and
 * share WriteWhole; WriteReplacing adds a flush and a rename, while WriteDirect writes in place,
 * so an interrupted write can leave a partial file.
 */
#include "client/state/StateFile.hpp"

#include <cerrno>
#include <span>
#include <system_error>

#include "platform/File.hpp"

namespace Kestrelmoor::Client {

namespace {

void WriteWhole(const std::filesystem::path& path, std::string_view text, bool sync)
{
    auto file = Platform::File::OpenForReplace(path);
    file.WriteAt(0, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    if (sync)
        file.Sync();
}

void CreateParent(const std::filesystem::path& path)
{
    // A bare file name has an empty parent, which is no directory to create.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
}

} // namespace

std::optional<std::string> StateFile::ReadIfExists(const std::filesystem::path& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // Only absence counts as none; other status errors go on to the open below.
    if (status.type() == std::filesystem::file_type::not_found)
        return std::nullopt;
    if (status.type() == std::filesystem::file_type::directory)
        throw std::system_error(EISDIR, std::generic_category(), "read " + path.string());
    const auto bytes = Platform::File::OpenForRead(path).ReadAll(MaxBytes);
    return std::string(bytes.begin(), bytes.end());
}

std::filesystem::path StateFile::TempPathFor(const std::filesystem::path& path)
{
    std::filesystem::path temp = path;
    // Appending keeps the temporary file in the target's directory, so the rename does not have to
    // cross file systems.
    temp += ".tmp";
    return temp;
}

void StateFile::WriteReplacing(const std::filesystem::path& path, std::string_view text,
                               const std::function<void()>& beforeMove)
{
    CreateParent(path);
    const auto temp = TempPathFor(path);
    WriteWhole(temp, text, true);
    // If this throws, the rename is not reached: the old file stays and the temporary one remains.
    if (beforeMove)
        beforeMove();
    std::filesystem::rename(temp, path);
}

void StateFile::WriteDirect(const std::filesystem::path& path, std::string_view text)
{
    CreateParent(path);
    WriteWhole(path, text, false);
}

} // namespace Kestrelmoor::Client
