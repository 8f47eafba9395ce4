// The simulator's data-folder rule: a portable run keeps everything beside the
// executable, an installed run reads the font from <prefix>/share/pelliard and keeps
// its settings and machine files in the user's data folder, made on the first start.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "apps/pelliard/data_folder.h"
#include "lib/testing/process.h"

namespace orv::frontend {
namespace {

namespace fs = std::filesystem;
using orv::test::TempDir;

void touch(const fs::path& path, const std::string& text = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string folder_of(const fs::path& path) { return path.string() + "/"; }

// What a check found wrong, a line each; empty when all held. A check that may run in
// a child process reports this way rather than through the test's assertions.
struct Findings {
    std::string text;
    void expect(bool holds, const std::string& what) {
        if (!holds) text += what + "\n";
    }
};

// Runs a permission check, which returns its findings, as a user without privileges.
// Root may write to any folder, so as root the check runs in a child process that
// has dropped to nobody (uid and gid 65534 where there is no such user), after the
// tree it works in has been given to that user; the child prints its findings and
// reports through its exit status. Otherwise the check runs here, as the tree's owner.
void run_unprivileged(const fs::path& tree, const std::function<std::string()>& check) {
    if (::geteuid() != 0) {
        EXPECT_EQ(check(), "");
        return;
    }
    uid_t uid = 65534;
    gid_t gid = 65534;
    if (const passwd* nobody = ::getpwnam("nobody")) {
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
    }
    ASSERT_EQ(::lchown(tree.c_str(), uid, gid), 0) << tree;
    for (const auto& entry : fs::recursive_directory_iterator(tree))
        ASSERT_EQ(::lchown(entry.path().c_str(), uid, gid), 0) << entry.path();

    std::fflush(nullptr); // nothing buffered is written twice
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
            std::perror("cannot drop to the unprivileged user");
            ::_exit(2);
        }
        const std::string findings = check();
        std::fputs(findings.c_str(), stderr);
        ::_exit(findings.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the check's process ended by signal " << WTERMSIG(status);
    const int exit_status = WEXITSTATUS(status);
    EXPECT_EQ(exit_status, 0) << "the check, run as uid " << uid << ", found the above";
}

TEST(UserDataFolder, FollowsXdgDataHomeElseHome) {
    const struct {
        const char* xdg_data_home;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/data", "/home/ann", "/data/pelliard/"},
        {"/data/", "/home/ann", "/data/pelliard/"},
        {"/data", "", "/data/pelliard/"},
        // A relative XDG_DATA_HOME is not to be used.
        {"data", "/home/ann", "/home/ann/.local/share/pelliard/"},
        {"./data", "/home/ann", "/home/ann/.local/share/pelliard/"},
        {"", "/home/ann", "/home/ann/.local/share/pelliard/"},
        {"", "/home/ann/", "/home/ann/.local/share/pelliard/"},
        {"", "", ""},
        {"data", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(user_data_folder({c.xdg_data_home, c.home}), c.expected)
            << "XDG_DATA_HOME=" << c.xdg_data_home << " HOME=" << c.home;
    }
}

// Sets an environment variable (or unsets it, given nullopt) for one test.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ProcessEnvironment, ReadsTheVariablesAndFallsBackToThePasswordEntry) {
    {
        ScopedVariable xdg("XDG_DATA_HOME", "/somewhere/data");
        ScopedVariable home("HOME", "/somewhere/home");
        const UserEnvironment environment = process_environment();
        EXPECT_EQ(environment.xdg_data_home, "/somewhere/data");
        EXPECT_EQ(environment.home, "/somewhere/home");
    }
    {
        ScopedVariable xdg("XDG_DATA_HOME", std::nullopt);
        ScopedVariable home("HOME", std::nullopt);
        const UserEnvironment environment = process_environment();
        EXPECT_EQ(environment.xdg_data_home, "");
        // Without HOME the user's home folder still comes from the password database.
        EXPECT_FALSE(environment.home.empty());
        EXPECT_EQ(environment.home.front(), '/');
    }
}

// A temporary tree that holds a build-tree layout and an installed prefix.
struct DataFolderTest : ::testing::Test {
    TempDir dir;
    fs::path build_bin = dir / "build/bin";
    fs::path prefix = dir / "prefix";
    fs::path installed_bin = prefix / "bin";
    fs::path shared = prefix / "share/pelliard";
    UserEnvironment environment{(dir / "xdg").string(), (dir / "home").string()};

    DataFolderTest() {
        touch(build_bin / FONT_FILE_NAME);
        touch(build_bin / "pelliard");
        touch(installed_bin / "pelliard");
        touch(shared / FONT_FILE_NAME);
        touch(shared / "examples/hello.orv", "ORV\x12hello");
        touch(shared / "examples/more/primes.orv", "ORV\x12primes");
    }
};

TEST_F(DataFolderTest, BuildTreeIsAPortableRunInTheExecutablesFolder) {
    // With and without the closing separator.
    for (const std::string& folder : {folder_of(build_bin), build_bin.string()}) {
        const DataFolders folders = choose_data_folders(folder, environment);
        EXPECT_EQ(folders.kind, RunKind::Portable) << folder;
        EXPECT_EQ(folders.font_folder, folder_of(build_bin));
        EXPECT_EQ(folders.root_folder, folder_of(build_bin));
        EXPECT_EQ(folders.examples_folder, "");
    }
}

TEST_F(DataFolderTest, InstalledRunReadsTheSharedFontAndKeepsFilesInTheUserFolder) {
    const DataFolders folders = choose_data_folders(folder_of(installed_bin), environment);
    EXPECT_EQ(folders.kind, RunKind::Installed);
    EXPECT_EQ(folders.font_folder, folder_of(shared));
    EXPECT_EQ(folders.root_folder, folder_of(dir / "xdg/pelliard"));
    EXPECT_EQ(folders.examples_folder, folder_of(shared / "examples"));

    // The same with XDG_DATA_HOME unset or relative: the home folder's default.
    for (const char* xdg : {"", "relative/data"}) {
        const DataFolders home_folders =
            choose_data_folders(folder_of(installed_bin), {xdg, environment.home});
        EXPECT_EQ(home_folders.root_folder, folder_of(dir / "home/.local/share/pelliard")) << xdg;
    }
}

TEST_F(DataFolderTest, InstalledRunWithoutExamplesHasNoExamplesFolder) {
    fs::remove_all(shared / "examples");
    const DataFolders folders = choose_data_folders(folder_of(installed_bin), environment);
    EXPECT_EQ(folders.kind, RunKind::Installed);
    EXPECT_EQ(folders.examples_folder, "");
}

TEST_F(DataFolderTest, FontBesideAReadOnlyExecutableIsAnInstalledRun) {
    run_unprivileged(dir.path(), [&] {
        touch(installed_bin / FONT_FILE_NAME);
        fs::permissions(installed_bin, fs::perms::owner_read | fs::perms::owner_exec);
        const DataFolders folders = choose_data_folders(folder_of(installed_bin), environment);
        fs::permissions(installed_bin, fs::perms::owner_all);
        Findings f;
        f.expect(folders.kind == RunKind::Installed, "not an installed run");
        f.expect(folders.font_folder == folder_of(installed_bin),
                 "font folder " + folders.font_folder);
        f.expect(folders.root_folder == folder_of(dir / "xdg/pelliard"),
                 "root folder " + folders.root_folder);
        return f.text;
    });
}

TEST_F(DataFolderTest, FirstStartMakesThePrivateFolderAndCopiesTheExamples) {
    // XDG_DATA_HOME itself does not exist yet either.
    environment.xdg_data_home = (dir / "new/data").string();
    const DataFolders folders = choose_data_folders(folder_of(installed_bin), environment);
    std::string error;
    ASSERT_TRUE(prepare_root_folder(folders, error)) << error;

    const fs::path root = dir / "new/data/pelliard";
    ASSERT_TRUE(fs::is_directory(root));
    for (const fs::path& made : {dir / "new", dir / "new/data", root}) {
        EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all) << made;
    }
    EXPECT_EQ(orv::test::read_text(root / "examples/hello.orv"), "ORV\x12hello");
    EXPECT_EQ(orv::test::read_text(root / "examples/more/primes.orv"), "ORV\x12primes");
    EXPECT_TRUE(fs::is_directory(root / "snake")) << "the snake game's score folder";

    // A later start leaves the folder as the user has it: a deleted example stays away.
    fs::remove(root / "examples/hello.orv");
    ASSERT_TRUE(prepare_root_folder(folders, error)) << error;
    EXPECT_FALSE(fs::exists(root / "examples/hello.orv"));
    EXPECT_TRUE(fs::exists(root / "examples/more/primes.orv"));
}

TEST_F(DataFolderTest, ExistingParentKeepsItsModeAndMissingExamplesAreNoError) {
    fs::create_directories(dir / "xdg");
    fs::permissions(dir / "xdg", fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    fs::remove_all(shared / "examples");
    const DataFolders folders = choose_data_folders(folder_of(installed_bin), environment);
    std::string error;
    ASSERT_TRUE(prepare_root_folder(folders, error)) << error;
    EXPECT_TRUE(fs::is_directory(dir / "xdg/pelliard"));
    EXPECT_FALSE(fs::exists(dir / "xdg/pelliard/examples"));
    EXPECT_EQ(fs::status(dir / "xdg").permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                  fs::perms::others_read | fs::perms::others_exec);
}

TEST_F(DataFolderTest, PortableRunLeavesTheExecutablesFolderAlone) {
    const DataFolders folders = choose_data_folders(folder_of(build_bin), environment);
    std::string error;
    ASSERT_TRUE(prepare_root_folder(folders, error)) << error;
    EXPECT_FALSE(fs::exists(build_bin / "examples"));
    EXPECT_FALSE(fs::exists(dir / "xdg"));
}

TEST_F(DataFolderTest, RootThatCannotBeMadeGivesTheReason) {
    touch(dir / "plain_file");
    const struct {
        const char* what;
        std::string root_folder;
        const char* reason; // a part of the error text
    } cases[] = {
        {"no home at all", "", "neither XDG_DATA_HOME nor HOME"},
        {"a file in the path", folder_of(dir / "plain_file/data/pelliard"), "cannot create"},
        {"the root is a file", folder_of(dir / "plain_file"), "is not a folder"},
    };
    for (const auto& c : cases) {
        DataFolders folders = choose_data_folders(folder_of(installed_bin), environment);
        folders.root_folder = c.root_folder;
        std::string error;
        EXPECT_FALSE(prepare_root_folder(folders, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        if (!c.root_folder.empty()) {
            EXPECT_NE(error.find(dir.path().string()), std::string::npos)
                << c.what << ": " << error;
        }
    }
}

TEST_F(DataFolderTest, UnwritableParentGivesTheReason) {
    fs::create_directories(dir / "locked");
    run_unprivileged(dir.path(), [&] {
        fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        DataFolders folders = choose_data_folders(folder_of(installed_bin), environment);
        folders.root_folder = folder_of(dir / "locked/pelliard");
        std::string error;
        const bool made = prepare_root_folder(folders, error);
        fs::permissions(dir / "locked", fs::perms::owner_all);
        Findings f;
        f.expect(!made, "the root folder was made");
        f.expect(error.find("Permission denied") != std::string::npos, "error: " + error);
        f.expect(!fs::exists(dir / "locked/pelliard"), "the root folder exists");
        return f.text;
    });
}

} // namespace
} // namespace orv::frontend
