// The shell's start in an installed run: the font file from the shared folder, the
// user's data folder made at the first start with the settings file and the examples
// in it, "/R" alone (a desktop entry started without a file) naming no program, and a
// data folder that cannot be made.
#include <gtest/gtest.h>

#include <QDir>
#include <filesystem>
#include <memory>

#include "apps/pelliard/command_line.h"
#include "apps/pelliard/data_folder.h"
#include "apps/pelliard/shell.h"
#include "tests/frontend/frontend_support.h"
#include "lib/testing/test_machine.h"

namespace orv::frontend {
namespace {

namespace fs = std::filesystem;
using orv::test::TempDir;

struct InstalledStartTest : ::testing::Test {
    TempDir dir;
    fs::path shared = dir / "share/pelliard";
    std::unique_ptr<Machine> owned = std::make_unique<Machine>();
    Machine& m = *owned;
    test::ScriptedDialogs dialogs;
    std::unique_ptr<Shell> shell = std::make_unique<Shell>(m, dialogs);
    QString saved_cwd = QDir::currentPath();
    DataFolders folders;

    InstalledStartTest() {
        fs::create_directories(shared / "examples");
        fs::copy_file(fs::path(ORV_BIN_DIR) / FONT_FILE_NAME, shared / FONT_FILE_NAME);
        test::write_program(dir, "share/pelliard/examples/hello.orv",
                            {static_cast<uint8_t>(Opcode::EXIT)});
        folders.kind = RunKind::Installed;
        folders.font_folder = (shared / "").string();
        folders.root_folder = (dir / "data/pelliard/").string();
        folders.examples_folder = (shared / "examples/").string();
    }
    ~InstalledStartTest() override {
        shell.reset();
        QDir::setCurrent(saved_cwd);
    }
};

TEST_F(InstalledStartTest, FirstStartMakesTheDataFolderAndKeepsTheSettingsThere) {
    ASSERT_EQ(shell->StartUp(parse_command_line({"/R"}), folders), 0);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
    EXPECT_FALSE(m.running); // "/R" alone names no program

    const fs::path root = dir / "data/pelliard";
    EXPECT_TRUE(fs::is_regular_file(root / "orvo.ini"));
    EXPECT_TRUE(fs::is_regular_file(root / "examples/hello.orv"));
    EXPECT_FALSE(fs::exists(shared / "orvo.ini"));
    EXPECT_EQ(m.files.root_folder, folders.root_folder);
    EXPECT_TRUE(fs::equivalent(fs::current_path(), root));
}

TEST_F(InstalledStartTest, DataFolderThatCannotBeMadeFailsWithAMessage) {
    orv::test::write_file(dir / "in_the_way", {'x'});
    folders.root_folder = (dir / "in_the_way/pelliard/").string();
    EXPECT_EQ(shell->StartUp(parse_command_line({}), folders), START_UP_FAILED);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages.front().startsWith(QStringLiteral("无法创建数据文件夹")))
        << dialogs.messages.front().toStdString();
    EXPECT_TRUE(m.files.root_folder.empty());
}

} // namespace
} // namespace orv::frontend
