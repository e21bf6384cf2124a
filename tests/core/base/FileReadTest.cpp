// Opening only regular files: what each kind of path gives, and the limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/FileRead.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TestInstall.h"

using namespace ivorel;
namespace fs = std::filesystem;

TEST(FileRead, OnlyRegularFilesAreReadAndNothingBlocks) {
    testing_support::TempInstall dir;
    dir.writeText("ten", "0123456789");
    dir.writeText("empty", "");
    fs::create_directory(dir.path("folder"));
    // Without the FIFO its rows would test nothing, so a failure here ends the test.
    ASSERT_TRUE(testing_support::makeFifo(dir.path("fifo")));
    // Links are judged by their target: the one to a file reads like the file, the one to the FIFO
    // is refused like the FIFO.
    fs::create_symlink(dir.path("ten"), dir.path("link"));
    fs::create_symlink(dir.path("fifo"), dir.path("link-to-fifo"));
    struct Case {
        std::string path;
        // The limit cuts the content short without making the read fail: 4 of the ten bytes give
        // "0123", and 0 gives an empty success.
        std::size_t limit;
        bool ok;
        std::string bytes;
        PathKind kind;
    } cases[] = {
        {dir.path("ten"), 100, true, "0123456789", PathKind::RegularFile},
        {dir.path("ten"), 4, true, "0123", PathKind::RegularFile},
        {dir.path("ten"), 0, true, "", PathKind::RegularFile},
        {dir.path("empty"), 10, true, "", PathKind::RegularFile},
        {dir.path("link"), 10, true, "0123456789", PathKind::RegularFile},
        {dir.path("missing"), 10, false, "", PathKind::Missing},
        {dir.path("folder"), 10, false, "", PathKind::Other},
        {dir.path("fifo"), 10, false, "", PathKind::Other},
        {dir.path("link-to-fifo"), 10, false, "", PathKind::Other},
        {"/dev/zero", 10, false, "", PathKind::Other},
    };
    for (const Case& c : cases) {
        // Both buffers start with old content, so the comparisons below also prove that a failed
        // read leaves them empty.
        std::string text = "stale";
        std::vector<uint8_t> bytes = {1, 2};
        bool ok = false, okBytes = false;
        // Opening a FIFO for reading normally waits for a writer, so the reads run under a time
        // limit and a blocking one is reported with its path.
        EXPECT_TRUE(testing_support::finishesInTime(
            [&] {
                ok = readRegularFile(c.path, c.limit, text);
                okBytes = readRegularFile(c.path, c.limit, bytes);
            },
            {dir.path("fifo")}))
            << c.path << " blocked";
        EXPECT_EQ(ok, c.ok) << c.path;
        EXPECT_EQ(okBytes, c.ok) << c.path;
        EXPECT_EQ(text, c.bytes) << c.path;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes) << c.path;
        // Being readable and being a regular file must agree for each path, while pathKind also
        // tells a missing path from one of another kind.
        EXPECT_EQ(isRegularFile(c.path), c.ok) << c.path;
        EXPECT_EQ(pathKind(c.path), c.kind) << c.path;
    }
}
