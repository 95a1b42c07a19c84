/*
 * Checks how shared libraries carried in a resource table are copied into a per-version folder
 * under the cache home and then preloaded. The tests build a NativeRun, whose Setup points at a
 * fresh temporary home and whose callbacks record log lines and load paths, except the last, which
 * looks at the program's own Setup. Ensure runs the whole pass, while ExtractIfNeeded handles one
 * library without loading it. Results are read back from disk, from the two recordings, or through
 * dlsym in the test process.
 */
#include "client/app/NativeAssets.hpp"

#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/TempDirectory.hpp"
#include "platform/SharedLibrary.hpp"

namespace Kestrelmoor::Tests {
const Core::ResourceTable& NativeTestResources();
}

namespace Kestrelmoor::Client {
namespace {

namespace fs = std::filesystem;
using TestFixtures::TempDirectory;

// The stream is binary and read unformatted, so no byte is skipped or changed. A file that cannot
// be opened gives an empty vector, which then fails the caller's comparison with the resource.
std::vector<std::uint8_t> ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Looks the resource up by its exact table name, not by the library's file name. ASSERT cannot be
// used in a function that returns a value, so a missing resource fails the test but still returns
// an empty vector.
std::vector<std::uint8_t> ResourceBytes(std::string_view name)
{
    const auto resource = Tests::NativeTestResources().Find(name);
    EXPECT_TRUE(resource) << name;
    return resource ? std::vector<std::uint8_t>(resource->Bytes.begin(), resource->Bytes.end())
                    : std::vector<std::uint8_t>{};
}

// Tells a replaced file from an untouched one: moving a new file over the target changes the
// inode, writing into the existing file keeps it. Returns 0 when the file cannot be examined.
ino_t InodeOf(const fs::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Only the last suffix counts, so "libkmnativeA.so.4242.tmp" is found. The folder must exist, or
// the iterator throws.
std::vector<std::string> TemporaryFiles(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".tmp")
            found.push_back(entry.path().filename().string());
    return found;
}

// A run over the test table in a fresh cache home, recording the log lines and the loads (which
// still go to the real loader).
struct NativeRun {
    TempDirectory Home;
    std::vector<std::string> Lines;
    std::vector<fs::path> Loads;
    NativeAssets::Setup Setup;

    // The callbacks capture this, so a run has to stay where it was built; a copy would still
    // record into the original.
    explicit NativeRun(std::vector<std::string> libraries, std::string version = "1.2.3.4")
    {
        Setup.Resources = &Tests::NativeTestResources();
        Setup.Libraries = std::move(libraries);
        Setup.CacheHome = Home.Path().string();
        Setup.Version = std::move(version);
        // A fixed id makes the name of the temporary file predictable: the library name, then
        // .4242.tmp.
        Setup.ProcessId = 4242;
        Setup.Log = [this](std::string_view text) { Lines.emplace_back(text); };
        Setup.Load = [this](const fs::path& path) {
            // Recorded before the load is tried, so Loads also counts a library that the loader
            // rejects.
            Loads.push_back(path);
            return Platform::PreloadSharedLibrary(path);
        };
    }

    // Built from Home rather than Setup.CacheHome, so it does not follow a test that changes the
    // latter.
    fs::path Folder() const { return NativeAssets::CacheFolder(Home.Path(), Setup.Version); }
};

TEST(NativeAssetsTest, FirstStartWritesThroughTemporaryFilesAndLoadsBothLibraries)
{
    NativeRun run({"libkmnativeA.so", "libkmnativeB.so"});
    NativeAssets::Ensure(run.Setup);
    // Spelled out by hand, so that CacheFolder is checked against a literal layout and not against
    // itself.
    const fs::path folder = run.Home.Path() / "Kestrelmoor" / "native" / "1.2.3.4";
    EXPECT_EQ(run.Folder(), folder);
    EXPECT_EQ(ReadFile(folder / "libkmnativeA.so"), ResourceBytes("libkmnativeA.so"));
    // Found by the case-ignoring suffix, written under the library's own file name.
    EXPECT_EQ(ReadFile(folder / "libkmnativeB.so"), ResourceBytes("Test.Native.LIBKMNATIVEB.SO"));
    EXPECT_TRUE(TemporaryFiles(folder).empty());
    EXPECT_EQ(run.Loads, (std::vector<fs::path>{folder / "libkmnativeA.so", folder / "libkmnativeB.so"}));
    EXPECT_TRUE(run.Lines.empty());

    // The copies are mapped, their symbols visible to everything loaded later.
    using Answer = int (*)();
    const auto a = reinterpret_cast<Answer>(::dlsym(RTLD_DEFAULT, "kestrelmoor_native_test_A"));
    const auto b = reinterpret_cast<Answer>(::dlsym(RTLD_DEFAULT, "kestrelmoor_native_test_B"));
    // Stops here on a missing symbol, since the calls below would go through a null pointer.
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a(), 42);
    EXPECT_EQ(b(), 43);
}

TEST(NativeAssetsTest, ASecondStartWritesNothingAndStillLoads)
{
    NativeRun run({"libkmnativeA.so", "libkmnativeB.so"});
    NativeAssets::Ensure(run.Setup);
    const ino_t a = InodeOf(run.Folder() / "libkmnativeA.so");
    const ino_t b = InodeOf(run.Folder() / "libkmnativeB.so");
    // A missing file would give 0 both times, and the comparison below would pass without proving
    // anything.
    ASSERT_NE(a, 0u);
    run.Loads.clear();
    NativeAssets::Ensure(run.Setup);
    // A rewrite would have moved a new file over each target.
    EXPECT_EQ(InodeOf(run.Folder() / "libkmnativeA.so"), a);
    EXPECT_EQ(InodeOf(run.Folder() / "libkmnativeB.so"), b);
    EXPECT_EQ(run.Loads.size(), 2u);
    EXPECT_TRUE(run.Lines.empty());
}

TEST(NativeAssetsTest, OnlyTheLengthDecidesWhetherATargetIsRewritten)
{
    // Extracted without loading: truncating a mapped library would fault this process.
    NativeRun run({"libkmnativeA.so", "libkmnativeB.so"});
    // Ensure makes this folder itself; a direct call to ExtractIfNeeded needs it to be there.
    fs::create_directories(run.Folder());
    ASSERT_TRUE(NativeAssets::ExtractIfNeeded(run.Setup, run.Folder(), "libkmnativeA.so"));
    ASSERT_TRUE(NativeAssets::ExtractIfNeeded(run.Setup, run.Folder(), "libkmnativeB.so"));
    const fs::path a = run.Folder() / "libkmnativeA.so";
    const fs::path b = run.Folder() / "libkmnativeB.so";
    // A is cut to 10 bytes and has to be restored, while B keeps its length with every byte set to
    // 0x5A and has to be left alone.
    fs::resize_file(a, 10);
    const std::vector<std::uint8_t> sameLength(ResourceBytes("Test.Native.LIBKMNATIVEB.SO").size(), 0x5A);
    {
        std::ofstream out(b, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(sameLength.data()), static_cast<std::streamsize>(sameLength.size()));
    }
    // Taken after the overwrite, so that only a replacement by the extraction can change it.
    const ino_t bInode = InodeOf(b);
    EXPECT_EQ(NativeAssets::ExtractIfNeeded(run.Setup, run.Folder(), "libkmnativeA.so"), a);
    EXPECT_EQ(NativeAssets::ExtractIfNeeded(run.Setup, run.Folder(), "libkmnativeB.so"), b);
    EXPECT_EQ(ReadFile(a), ResourceBytes("libkmnativeA.so"));
    EXPECT_EQ(ReadFile(b), sameLength);
    EXPECT_EQ(InodeOf(b), bInode);
}

TEST(NativeAssetsTest, AProgramWithoutAVersionExtractsIntoDev)
{
    EXPECT_EQ(NativeAssets::VersionFolder(""), "dev");
    EXPECT_EQ(NativeAssets::VersionFolder("2.0.1.7"), "2.0.1.7");
    // regex_match has to cover the whole string: exactly four dotted numbers with nothing around
    // them.
    EXPECT_TRUE(std::regex_match(NativeAssets::ProgramVersion(), std::regex(R"(\d+\.\d+\.\d+\.\d+)")))
        << NativeAssets::ProgramVersion();
    NativeRun run({"libkmnativeA.so"}, "");
    NativeAssets::Ensure(run.Setup);
    EXPECT_TRUE(fs::is_regular_file(run.Home.Path() / "Kestrelmoor" / "native" / "dev" / "libkmnativeA.so"));
}

TEST(NativeAssetsTest, AFolderThatCannotBeCreatedGivesOneLineAndNothingElse)
{
    NativeRun run({"libkmnativeA.so"});
    // A plain file as the cache home makes creating folders below it fail even for root, which a
    // read-only folder would not.
    const fs::path blocker = run.Home.Path() / "plain-file";
    std::ofstream(blocker) << "in the way";
    run.Setup.CacheHome = blocker.string();
    NativeAssets::Ensure(run.Setup);
    ASSERT_EQ(run.Lines.size(), 1u);
    EXPECT_TRUE(run.Lines[0].starts_with("cache dir unavailable (")) << run.Lines[0];
    EXPECT_TRUE(run.Lines[0].ends_with(") - relying on libs beside the exe")) << run.Lines[0];
    EXPECT_NE(run.Lines[0].find("plain-file"), std::string::npos) << run.Lines[0];
    EXPECT_TRUE(run.Loads.empty());

    // No cache home at all reads the same way.
    run.Lines.clear();
    run.Setup.CacheHome.reset();
    NativeAssets::Ensure(run.Setup);
    ASSERT_EQ(run.Lines.size(), 1u);
    EXPECT_TRUE(run.Lines[0].starts_with("cache dir unavailable (")) << run.Lines[0];
    EXPECT_TRUE(run.Loads.empty());
}

TEST(NativeAssetsTest, ALibraryThatWillNotLoadIsNamedByFileNameAndTheOtherStillLoads)
{
    NativeRun run({"libkmbroken.so", "libkmnativeB.so"});
    NativeAssets::Ensure(run.Setup);
    ASSERT_EQ(run.Lines.size(), 1u);
    EXPECT_TRUE(run.Lines[0].starts_with("preload libkmbroken.so failed (")) << run.Lines[0];
    EXPECT_TRUE(run.Lines[0].ends_with(")")) << run.Lines[0];
    // Both were attempted in list order; the failed first load did not end the pass.
    ASSERT_EQ(run.Loads.size(), 2u);
    EXPECT_EQ(run.Loads[1], run.Folder() / "libkmnativeB.so");
    EXPECT_NE(::dlsym(RTLD_DEFAULT, "kestrelmoor_native_test_B"), nullptr);
}

TEST(NativeAssetsTest, LibrariesTheProgramDoesNotCarryAreSkippedSilently)
{
    NativeRun run({"libnothere.so.9"});
    EXPECT_EQ(NativeAssets::ExtractIfNeeded(run.Setup, run.Home.Path(), "libnothere.so.9"), std::nullopt);
    NativeAssets::Ensure(run.Setup);
    EXPECT_TRUE(run.Loads.empty());
    EXPECT_TRUE(run.Lines.empty());
    EXPECT_TRUE(fs::is_directory(run.Folder())); // the folder is made before anything is looked up
    EXPECT_TRUE(fs::is_empty(run.Folder()));
}

TEST(NativeAssetsTest, ARefusedMoveIsIgnoredAndLeavesTheTemporaryFile)
{
    NativeRun run({"libkmnativeA.so"});
    fs::create_directories(run.Folder() / "libkmnativeA.so" / "occupied"); // a non-empty folder cannot be replaced
    // The target path comes back even though the move failed, so a returned path does not prove
    // that the file there was replaced.
    EXPECT_EQ(NativeAssets::ExtractIfNeeded(run.Setup, run.Folder(), "libkmnativeA.so"),
              run.Folder() / "libkmnativeA.so");
    EXPECT_EQ(TemporaryFiles(run.Folder()), std::vector<std::string>{"libkmnativeA.so.4242.tmp"});
    EXPECT_EQ(ReadFile(run.Folder() / "libkmnativeA.so.4242.tmp"), ResourceBytes("libkmnativeA.so"));
}

TEST(NativeAssetsTest, TheProgramCarriesNoLibraryItHasAlreadyLinked)
{
    // Both libraries are mapped before main, so a carried copy could not replace them.
    const NativeAssets::Setup setup = NativeAssets::Program();
    ASSERT_NE(setup.Resources, nullptr);
    // Both kinds of lookup are tried, exact name and case-ignoring suffix, because a match by
    // either would count as carrying the library.
    for (std::string_view name : NativeAssets::LibraryNames) {
        EXPECT_FALSE(setup.Resources->Find(name)) << name;
        EXPECT_FALSE(setup.Resources->FindEndingWith(name, Core::NameMatch::IgnoreCase)) << name;
    }
    EXPECT_EQ(setup.Libraries, (std::vector<std::string>{"libglfw.so.3", "libopenal.so.1"}));
}

} // namespace
} // namespace Kestrelmoor::Client
