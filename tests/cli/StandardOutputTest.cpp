#include "cli/CommandLine.h"
#include "files/SpecialPlaces.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// "tk47m ports > file" on a full disk: the results never reach the file.
TEST(StandardOutput, ResultsLostOnAFullDiskAreOutputFailureNotSuccess)
{
    SmallDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    std::FILE* out = std::fopen((disk.Path() / "ports.json").c_str(), "w");
    std::FILE* err = std::fopen((disk.Path() / "errors").c_str(), "w+");
    ASSERT_NE(out, nullptr);
    ASSERT_NE(err, nullptr);
    // Room for the first line of errors only, in a block taken before the disk filled.
    std::fputs(" ", err);
    std::fflush(err);
    ASSERT_TRUE(disk.Fill());

    const char* const argv[] = {"tk47m", "--json", "ports"};
    const int code = RunTool(3, argv, out, err);
    std::fclose(out);
    std::rewind(err);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, err), nullptr);
    std::fclose(err);

    EXPECT_EQ(code, 6);
    EXPECT_STREQ(line, " tk47m: standard output: cannot write: the results are incomplete\n");
}

} // namespace
