// Entry defaults: device folder by extension, file name, length.
#include "lib/pack/pack_entry.h"

#include "lib/testing/process.h"

#include <gtest/gtest.h>

using namespace orv::pack;
using orv::test::TempDir;

namespace {

// A leading dot is not enough to hide the extension: ".orv" still counts as an .orv file, while a
// bare "orv" has no extension at all.
TEST(PackEntry, DefaultFolderFollowsTheExtensionInAnyCase) {
    // The extension is compared without regard to case, so both spellings choose ORVO. Every other
    // extension, and a name with none, chooses OrvoData.
    EXPECT_EQ(default_device_folder("/home/u/GAME.ORV"), "ORVO");
    EXPECT_EQ(default_device_folder("/home/u/game.Orv"), "ORVO");
    EXPECT_EQ(default_device_folder("score.dat"), "OrvoData");
    EXPECT_EQ(default_device_folder("readme.txt"), "OrvoData");
    EXPECT_EQ(default_device_folder("orv"), "OrvoData");
    EXPECT_EQ(default_device_folder(".orv"), "ORVO");
}

TEST(PackEntry, FileNameIsTheLastComponent) {
    EXPECT_EQ(host_file_name("/home/u/game.orv"), "game.orv");
    EXPECT_EQ(host_file_name("game.orv"), "game.orv");
    EXPECT_EQ(host_file_name("/home/u/a\\b.dat"), "a\\b.dat"); // a backslash is no separator here
}

// make_entry fills the device folder, the file name and the length in one step, and reports a
// problem code beside the entry.
TEST(PackEntry, LengthOfTheHostFileOrZero) {
    TempDir dir;
    // 1234 bytes, all of value 7, so the length read back must be exactly 1234.
    orv::test::write_file(dir / "a.dat", std::vector<uint8_t>(1234, 7));
    orv::test::write_file(dir / "empty.dat", {});
    const EntryCheck check = make_entry((dir / "a.dat").string());
    EXPECT_EQ(check.problem, EntryProblem::none);
    EXPECT_EQ(check.entry.length, 1234u);
    EXPECT_EQ(check.entry.file_name, "a.dat");
    EXPECT_EQ(check.entry.device_folder, "OrvoData");
    EXPECT_EQ(make_entry((dir / "empty.dat").string()).entry.length, 0u);
    // A missing file still makes an entry, with length 0.
    const EntryCheck missing = make_entry((dir / "gone.orv").string());
    // A file that cannot be found is not a problem for make_entry; only the length falls back to
    // 0, and the folder still follows the extension.
    EXPECT_EQ(missing.problem, EntryProblem::none);
    EXPECT_EQ(missing.entry.length, 0u);
    EXPECT_EQ(missing.entry.device_folder, "ORVO");
    EXPECT_EQ(host_file_length(dir.path().string()), 0u); // a folder has no length
}

TEST(PackEntry, ProblemMessages) {
    // The message is the file name with the fixed suffix appended directly, with no separator. At
    // 15 bytes this name is the one the view refuses.
    EXPECT_EQ(entry_problem_message("abcdefghijk.orv", EntryProblem::name_too_long),
              "abcdefghijk.orv文件名太长!");
    // For name_not_gbk only the presence of the name in the message is checked, not the rest of
    // its wording.
    EXPECT_NE(entry_problem_message("x", EntryProblem::name_not_gbk).find("x"), std::string::npos);
}

} // namespace
