// Output files written atomically: a new file, a replaced one keeping its mode, and
// every failure leaving the old file and no temporary file behind.
#include "lib/util/atomic_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "lib/testing/process.h"

namespace {

namespace fs = std::filesystem;
using namespace orv::util;
using orv::test::read_text;
using orv::test::TempDir;

void put(const fs::path& path, const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, static_cast<fs::perms>(mode));
}

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The names in a folder: a temporary file left behind shows here.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Sets the umask for the scope of a test.
class Umask {
public:
    explicit Umask(mode_t mask) : old_(umask(mask)) {}
    ~Umask() { umask(old_); }

private:
    mode_t old_;
};

// Files may grow to `bytes` only; a write past it fails with EFBIG (instead of the
// signal that would end the process).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    void (*old_handler_)(int);
};

TEST(AtomicFile, WritesANewFileWithTheUsualMode) {
    TempDir dir;
    const Umask mask(022);
    EXPECT_EQ(write_file_atomically((dir / "out.bin").string(), std::string("a\0b", 3)), "");
    EXPECT_EQ(read_text(dir / "out.bin"), std::string("a\0b", 3));
    EXPECT_EQ(mode_of(dir / "out.bin"), 0644u);
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"out.bin"});
}

TEST(AtomicFile, AReplacedFileKeepsItsMode) {
    TempDir dir;
    for (const mode_t mode : {0600u, 0640u, 0755u}) {
        SCOPED_TRACE(mode);
        put(dir / "out", "old contents", mode);
        EXPECT_EQ(write_file_atomically((dir / "out").string(), "new"), "");
        EXPECT_EQ(read_text(dir / "out"), "new");
        EXPECT_EQ(mode_of(dir / "out"), mode);
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"out"});
    }
}

TEST(AtomicFile, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    TempDir dir;
    const std::string target = (dir / "out").string();
    put(target, "old", 0644);

    { // written, then dropped without a commit
        AtomicFile file(target);
        ASSERT_TRUE(file.open()) << file.message();
        ASSERT_TRUE(file.write("half of the new"));
        EXPECT_EQ(names_in(dir.path()).size(), 2u); // the temporary file exists meanwhile
    }
    EXPECT_EQ(read_text(target), "old");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"out"});

    { // the disk refuses the bytes
        const FileSizeLimit limit(4);
        EXPECT_EQ(write_file_atomically(target, "more than four bytes"),
                  "write failed: File too large");
    }
    EXPECT_EQ(read_text(target), "old");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"out"});
}

TEST(AtomicFile, AFolderThatIsMissingFailsWithTheReason) {
    TempDir dir;
    const std::string target = (dir / "missing" / "out").string();
    AtomicFile file(target);
    EXPECT_FALSE(file.open());
    EXPECT_EQ(file.step(), "cannot create a temporary file");
    EXPECT_EQ(file.error(), "No such file or directory");
    EXPECT_EQ(write_file_atomically(target, "x"),
              "cannot create a temporary file: No such file or directory");
    EXPECT_TRUE(names_in(dir.path()).empty());

    testing::internal::CaptureStderr();
    EXPECT_FALSE(write_output("tool", target, "x"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tool: " + target + ": cannot create a temporary file: No such file or directory\n");
}

TEST(AtomicFile, ALinkKeepsPointingAtTheFileItNames) {
    TempDir dir;
    fs::create_directories(dir / "real");
    put(dir / "real" / "file", "old", 0600);
    fs::create_symlink("real/file", dir / "link");
    EXPECT_EQ(write_file_atomically((dir / "link").string(), "new"), "");
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(read_text(dir / "real" / "file"), "new");
    EXPECT_EQ(mode_of(dir / "real" / "file"), 0600u);
    EXPECT_EQ(names_in(dir / "real"), std::set<std::string>{"file"});
}

// A FIFO (like a pipe or /dev/stdout) is written in place: a rename would replace it.
TEST(AtomicFile, AFifoIsWrittenInPlace) {
    TempDir dir;
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        received.assign(std::istreambuf_iterator<char>(in), {});
    });
    EXPECT_EQ(write_file_atomically(fifo.string(), "through the fifo"), "");
    reader.join();
    EXPECT_EQ(received, "through the fifo");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"fifo"});
}

// /dev/stdout redirected to a file is a regular file behind a descriptor: the bytes go
// through the descriptor into that file, which is not replaced.
TEST(AtomicFile, ADescriptorNameIsWrittenInPlace) {
    TempDir dir;
    const fs::path file = dir / "redirected";
    put(file, "old contents", 0644);
    const int fd = ::open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    struct stat before {};
    ASSERT_EQ(fstat(fd, &before), 0);
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    fs::create_symlink(name, dir / "out");
    for (const std::string& path : {name, (dir / "out").string()}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(is_written_in_place(path));
        EXPECT_EQ(write_file_atomically(path, "new"), "");
        EXPECT_EQ(read_text(file), "new");
    }
    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"out", "redirected"}));
    close(fd);
    EXPECT_FALSE(is_written_in_place(file.string()));
}

} // namespace
