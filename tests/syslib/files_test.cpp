// File functions on a temporary root folder: modes, slots, reads and writes, end of
// file, seeking, bad handles, changes between reading and writing, folders, the file
// dialog, names that try to leave the root and links that lead out of it, and writes
// to a full disk.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lib/testing/test_machine.h"
#include "syslib/file_faults.h"
#include "syslib/machine_paths.h"
#include "syslib/system_functions.h"

namespace orv {
namespace {

constexpr uint32_t FAILED = 0xFFFFFFFFu;
constexpr uint16_t NAME = 0x3000;
constexpr uint16_t MODE = 0x3200;
constexpr uint16_t BUFFER = 0x4000;

// A host whose file dialog answers with a fixed path, or cancels.
class DialogHost : public test::FixedHost {
public:
    bool answer = false;
    std::string path;
    std::string asked_folder;
    std::vector<std::string> working_folders; // every folder change the host heard of
    void working_folder_changed(const std::string& folder) override {
        working_folders.push_back(folder);
    }
    bool choose_file(const std::string& initial_folder, std::string& chosen) override {
        asked_folder = initial_folder;
        chosen = path;
        return answer;
    }
};

std::set<std::string> entries_of(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) names.insert(entry->d_name);
        closedir(dir);
    }
    return names;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

void remove_tree(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return;
    if (S_ISDIR(info.st_mode)) {
        for (const std::string& name : entries_of(path))
            if (name != "." && name != "..") remove_tree(path + "/" + name);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

struct FilesTest : ::testing::Test {
    test::TestMachine t;
    Machine& m = t.m;
    DialogHost dialog;
    std::string outer; // holds the root and nothing else
    std::string root;  // ends with '/'

    FilesTest() {
        char pattern[] = "/tmp/orv_files_XXXXXX";
        outer = mkdtemp(pattern);
        root = outer + "/root/";
        mkdir(root.c_str(), 0700);
        mkdir((root + "data").c_str(), 0700);
        write_text(root + "data/score.dat", "SCORE");
        write_text(root + "three.dat", "abc");
        write_text(root + "twenty.dat", "0123456789abcdefghij");
        m.files.root_folder = root;
        m.files.current_folder = root;
        m.host = &dialog;
    }
    ~FilesTest() override {
        close_all_files(m);
        remove_tree(outer);
    }

    void put_string(uint16_t address, const std::string& text) {
        for (std::size_t i = 0; i < text.size(); ++i)
            write8(m, static_cast<uint16_t>(address + i), static_cast<uint8_t>(text[i]));
        write8(m, static_cast<uint16_t>(address + text.size()), 0);
    }
    std::string get_string(uint16_t address) {
        return read_machine_string(m, address, 1000).value_or("<unterminated>");
    }
    // Calls a handler with the arguments pushed in order; returns the result slot.
    template <typename... Args> uint32_t call(void (*function)(Machine&), Args... args) {
        (push(m, static_cast<uint32_t>(args)), ...);
        function(m);
        return pop(m);
    }
    template <typename... Args> void call_void(void (*function)(Machine&), Args... args) {
        (push(m, static_cast<uint32_t>(args)), ...);
        function(m);
    }
    uint32_t open(const std::string& name, const std::string& mode) {
        put_string(NAME, name);
        put_string(MODE, mode);
        return call(FileOpen, NAME, MODE);
    }
    uint32_t change_folder(const std::string& name) {
        put_string(NAME, name);
        return call(ChangeFolder, NAME);
    }
};

TEST_F(FilesTest, ModeTable) {
    struct Case {
        const char* mode;
        bool opens_missing; // creates a missing file
        bool opens_existing;
    };
    const Case cases[] = {
        {"r", false, true},  {"rb", false, true},    {"r+", false, true},   {"rb+", false, true},
        {"w", true, true},   {"wb", true, true},     {"w+", true, true},    {"wb+", true, true},
        {"a", true, true},   {"ab", true, true},     {"a+", true, true},    {"ab+", true, true},
        {"R", false, false}, {"rb+x", false, false}, {"r+b", false, false}, {"rt", false, false},
        {"", false, false},  {"W", false, false},    {"wbb", false, false}, {"x", false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string missing = "new" + std::to_string(n++) + ".dat";
        const uint32_t h1 = open(missing, c.mode);
        EXPECT_EQ(h1 != 0, c.opens_missing) << c.mode;
        EXPECT_EQ(access((root + missing).c_str(), F_OK) == 0, c.opens_missing) << c.mode;
        if (h1) call_void(FileClose, h1);
        const uint32_t h2 = open("three.dat", c.mode);
        EXPECT_EQ(h2 != 0, c.opens_existing) << c.mode;
        if (h2) call_void(FileClose, h2);
        EXPECT_EQ(t.depth(), 0u);
    }
    EXPECT_EQ(read_text(root + "three.dat"), ""); // the w modes truncated it
}

TEST_F(FilesTest, ModesWriteWhereTheyShould) {
    uint32_t h = open("three.dat", "a");
    EXPECT_EQ(call(FilePutByte, 'd', h), uint32_t('d'));
    call_void(FileClose, h);
    EXPECT_EQ(read_text(root + "three.dat"), "abcd");

    h = open("three.dat", "r+");
    EXPECT_EQ(call(FilePutByte, 'X', h), uint32_t('X'));
    call_void(FileClose, h);
    EXPECT_EQ(read_text(root + "three.dat"), "Xbcd");

    h = open("three.dat", "ab+");
    EXPECT_EQ(call(FileSeek, h, 0, 0), 0u);
    EXPECT_EQ(call(FileGetByte, h), uint32_t('X'));
    EXPECT_EQ(call(FileSeek, h, 0, 0), 0u);
    EXPECT_EQ(call(FilePutByte, 0x1FF, h), 0xFFu); // low 8 bits; appended
    call_void(FileClose, h);
    EXPECT_EQ(read_text(root + "three.dat"), "Xbcd\xFF");

    h = open("w.dat", "wb+");
    put_string(BUFFER, "hello");
    EXPECT_EQ(call(FileWrite, BUFFER, 100, 5, h), 5u);
    EXPECT_EQ(call(FileTell, h), 5u);
    call_void(FileRewind, h);
    EXPECT_EQ(call(FileRead, BUFFER + 0x100, 1, 0x10005, h), 5u); // count: low 16 bits
    EXPECT_EQ(get_string(BUFFER + 0x100), "hello");
    call_void(FileClose, h);
    EXPECT_EQ(t.depth(), 0u);
}

TEST_F(FilesTest, SlotsAreTakenLowestFirstAndReused) {
    EXPECT_EQ(open("three.dat", "rb"), 0x80u);
    EXPECT_EQ(open("twenty.dat", "rb"), 0x81u);
    EXPECT_EQ(open("data/score.dat", "rb"), 0x82u);
    EXPECT_EQ(open("three.dat", "rb"), 0u);
    EXPECT_EQ(open("fourth.dat", "wb"), 0u);
    EXPECT_NE(access((root + "fourth.dat").c_str(), F_OK), 0); // not created
    call_void(FileClose, 0x181);                               // only the low 8 bits count
    EXPECT_EQ(call(FileGetByte, 0x80), uint32_t('a'));         // the others are undisturbed
    EXPECT_EQ(open("twenty.dat", "rb"), 0x81u);
    EXPECT_EQ(call(FileGetByte, 0x181), uint32_t('0'));

    end_program(m);
    for (std::FILE* slot : m.files.slots) EXPECT_EQ(slot, nullptr);
    end_program(m); // nothing left to close
    EXPECT_EQ(open("three.dat", "rb"), 0x80u);
}

TEST_F(FilesTest, ReadsStopAtTheEndAndSetEndOfFile) {
    uint32_t h = open("twenty.dat", "rb");
    EXPECT_EQ(call(FileRead, BUFFER, 4, 10, h), 10u); // size is not used
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&m.memory[BUFFER]), 10), "0123456789");
    EXPECT_EQ(call(FileAtEnd, h), 0u);
    call_void(FileClose, h);

    h = open("three.dat", "rb");
    write8(m, BUFFER + 3, 0x77);
    EXPECT_EQ(call(FileRead, BUFFER, 1, 10, h), 3u);
    EXPECT_EQ(read8(m, BUFFER + 3), 0x77); // nothing beyond what was read
    EXPECT_EQ(call(FileAtEnd, h), FAILED);
    EXPECT_EQ(call(FileGetByte, h), FAILED);

    // At the end is not end of file: only a read past it is.
    EXPECT_EQ(call(FileSeek, h, 0, 2), 0u);
    EXPECT_EQ(call(FileAtEnd, h), 0u);
    EXPECT_EQ(call(FileTell, h), 3u);
    EXPECT_EQ(call(FileGetByte, h), FAILED);
    EXPECT_EQ(call(FileAtEnd, h), FAILED);
    call_void(FileRewind, h);
    EXPECT_EQ(call(FileAtEnd, h), 0u);
    EXPECT_EQ(call(FileGetByte, h), uint32_t('a'));
    EXPECT_EQ(t.depth(), 0u);
}

TEST_F(FilesTest, BlocksWrapPastTheTopOfMemory) {
    const uint32_t h = open("twenty.dat", "rb");
    EXPECT_EQ(call(FileRead, 0x1FFFE, 1, 4, h), 4u);
    EXPECT_EQ(read8(m, 0xFFFE), '0');
    EXPECT_EQ(read8(m, 0xFFFF), '1');
    EXPECT_EQ(read8(m, 0x0000), '2');
    EXPECT_EQ(read8(m, 0x0001), '3');
    const uint32_t w = open("wrap.dat", "wb");
    EXPECT_EQ(call(FileWrite, 0xFFFF, 1, 3, w), 3u);
    call_void(FileClose, w);
    EXPECT_EQ(read_text(root + "wrap.dat"), "123");
}

TEST_F(FilesTest, SeekFailures) {
    const uint32_t h = open("twenty.dat", "rb");
    EXPECT_EQ(call(FileSeek, h, 5, 0), 0u);
    EXPECT_EQ(call(FileSeek, h, 1, 3), FAILED); // origin above 2
    EXPECT_EQ(call(FileSeek, h, 1, 0x103), FAILED);
    EXPECT_EQ(call(FileTell, h), 5u);
    EXPECT_EQ(call(FileSeek, h, -1, 0), FAILED); // before the start
    EXPECT_EQ(call(FileTell, h), 5u);
    EXPECT_EQ(call(FileSeek, h, -2, 1), 0u);
    EXPECT_EQ(call(FileTell, h), 3u);
    EXPECT_EQ(call(FileSeek, h, -1, 2), 0u);
    EXPECT_EQ(call(FileGetByte, h), uint32_t('j'));
    EXPECT_EQ(call(FileSeek, h, 0x100, 0x100), 0u); // origin: low 8 bits
    EXPECT_EQ(call(FileTell, h), 0x100u);
    EXPECT_EQ(t.depth(), 0u);
}

TEST_F(FilesTest, BadHandlesGiveTheirValueAndKeepTheStackBalanced) {
    ASSERT_EQ(open("three.dat", "rb"), 0x80u);
    ASSERT_EQ(open("twenty.dat", "rb"), 0x81u);
    call_void(FileClose, 0x81);
    write8(m, BUFFER, 0x55);
    for (uint32_t bad : {0x83u, 0x81u, 0x82u, 0u, 0x7Fu, 0x84u, 0xFFu}) {
        push(m, 0xDEADBEEF); // a sentinel below the arguments
        EXPECT_EQ(call(FileRead, BUFFER, 1, 10, bad), 0u);
        EXPECT_EQ(call(FileWrite, BUFFER, 1, 10, bad), 0u);
        EXPECT_EQ(call(FileSeek, bad, 0, 0), FAILED);
        EXPECT_EQ(call(FileTell, bad), FAILED);
        EXPECT_EQ(call(FileAtEnd, bad), FAILED);
        EXPECT_EQ(call(FileGetByte, bad), FAILED);
        EXPECT_EQ(call(FilePutByte, 'x', bad), FAILED);
        call_void(FileClose, bad);
        call_void(FileRewind, bad);
        EXPECT_EQ(pop(m), 0xDEADBEEFu) << bad;
        EXPECT_EQ(t.depth(), 0u);
    }
    EXPECT_EQ(read8(m, BUFFER), 0x55);
    EXPECT_EQ(call(FileGetByte, 0x80), uint32_t('a')); // the open file is untouched
}

// Deterministic bytes for large blocks: byte i of the pattern, from start on.
std::string pattern(std::size_t size, std::size_t start = 0) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('A' + (start + i) % 23);
    return bytes;
}

// A read on a file opened only for writing, or a write on one opened only for
// reading, fails with its usual result and leaves the stream as it was: what was
// written before and after it lands on disk where it belongs.
TEST_F(FilesTest, WrongDirectionFailsAndLosesNothing) {
    enum class Wrong { Read, LargeRead, GetByte, Write, LargeWrite, PutByte };
    struct Case {
        const char* mode;
        Wrong wrong;
    };
    std::vector<Case> cases;
    for (const char* mode : {"w", "wb", "a", "ab"})
        for (Wrong wrong : {Wrong::Read, Wrong::LargeRead, Wrong::GetByte})
            cases.push_back({mode, wrong});
    for (const char* mode : {"r", "rb"})
        for (Wrong wrong : {Wrong::Write, Wrong::LargeWrite, Wrong::PutByte})
            cases.push_back({mode, wrong});

    const std::string big = pattern(5000);
    for (const Case& c : cases) {
        const std::string label = std::string(c.mode) + " " + std::to_string(int(c.wrong));
        write_text(root + "f.dat", "abc");
        const bool writing = c.mode[0] != 'r';
        const std::string before = c.mode[0] == 'a' ? "abc" : "";
        const uint32_t h = open("f.dat", c.mode);
        ASSERT_NE(h, 0u) << label;
        if (writing) {
            EXPECT_EQ(call(FilePutByte, 'K', h), uint32_t('K')) << label;
        } else {
            EXPECT_EQ(call(FileGetByte, h), uint32_t('a')) << label;
        }
        std::fill_n(m.memory.begin() + BUFFER, 0x2000, uint8_t{0x55});
        for (std::size_t i = 0; i < big.size(); ++i)
            write8(m, static_cast<uint16_t>(BUFFER + 0x2000 + i), static_cast<uint8_t>(big[i]));
        switch (c.wrong) {
        case Wrong::Read: EXPECT_EQ(call(FileRead, BUFFER, 1, 10, h), 0u) << label; break;
        case Wrong::LargeRead: EXPECT_EQ(call(FileRead, BUFFER, 1, 4096, h), 0u) << label; break;
        case Wrong::GetByte: EXPECT_EQ(call(FileGetByte, h), FAILED) << label; break;
        case Wrong::Write: EXPECT_EQ(call(FileWrite, BUFFER + 0x2000, 1, 2, h), 0u) << label; break;
        case Wrong::LargeWrite:
            EXPECT_EQ(call(FileWrite, BUFFER + 0x2000, 1, 5000, h), 0u) << label;
            break;
        case Wrong::PutByte: EXPECT_EQ(call(FilePutByte, 'Z', h), FAILED) << label; break;
        }
        EXPECT_TRUE(std::all_of(m.memory.begin() + BUFFER, m.memory.begin() + BUFFER + 0x2000,
                                [](uint8_t b) { return b == 0x55; }))
            << label; // nothing was read into memory
        EXPECT_EQ(call(FileAtEnd, h), 0u) << label;
        if (writing) {
            EXPECT_EQ(call(FileTell, h), before.size() + 1) << label;
            EXPECT_EQ(call(FilePutByte, 'L', h), uint32_t('L')) << label;
        } else {
            EXPECT_EQ(call(FileTell, h), 1u) << label;
            EXPECT_EQ(call(FileGetByte, h), uint32_t('b')) << label;
        }
        call_void(FileClose, h);
        EXPECT_EQ(read_text(root + "f.dat"), writing ? before + "KL" : "abc") << label;
        EXPECT_EQ(t.depth(), 0u);
    }
}

// On a file open for reading and writing, every change of direction keeps the data
// and the position: small and large blocks, bytes, with and without a seek between.
TEST_F(FilesTest, ChangingDirectionKeepsDataAndPosition) {
    enum class Op { Write, Read, Put, Get, Seek, Tell, Rewind };
    struct Step {
        Op op;
        std::string data = {}; // Write: the bytes; Read: the bytes expected
        uint32_t value = 0;    // Read: the count; Put: the byte; Get, Tell: expected; Seek: offset
    };
    struct Case {
        const char* name;
        const char* mode;
        std::string initial; // the file's bytes before it is opened
        std::vector<Step> steps;
        std::string on_disk; // after the file is closed
    };
    const std::string twenty = "0123456789abcdefghij";
    const std::string big = pattern(5000);
    const Case cases[] = {
        {"byte then large read",
         "w+",
         "",
         {{Op::Put, "", 'K'}, {Op::Read, "", 4096}, {Op::Put, "", 'L'}},
         "KL"},
        {"block then large read",
         "wb+",
         "",
         {{Op::Write, "hello"}, {Op::Read, "", 4096}, {Op::Tell, "", 5}, {Op::Write, "!"}},
         "hello!"},
        {"block then small read",
         "w+",
         "",
         {{Op::Write, "hello"}, {Op::Read, "", 10}, {Op::Write, "!"}},
         "hello!"},
        {"large block, seek, write, large read",
         "w+",
         "",
         {{Op::Write, big},
          {Op::Seek, "", 0},
          {Op::Write, "AB"},
          {Op::Read, big.substr(2, 4096), 4096},
          {Op::Tell, "", 4098}},
         "AB" + big.substr(2)},
        {"read then write in place",
         "r+",
         twenty,
         {{Op::Read, "01234", 5},
          {Op::Write, "XY"},
          {Op::Read, "789", 3},
          {Op::Put, "", '!'},
          {Op::Tell, "", 11}},
         "01234XY789!bcdefghij"},
        {"byte then large block",
         "rb+",
         twenty,
         {{Op::Get, "", '0'}, {Op::Write, big}, {Op::Get, "", FAILED}, {Op::Tell, "", 5001}},
         "0" + big},
        {"large read to the end then write",
         "r+",
         twenty,
         {{Op::Read, twenty, 4096}, {Op::Write, "Z"}, {Op::Tell, "", 21}},
         twenty + "Z"},
        {"write then large read",
         "r+",
         twenty,
         {{Op::Write, "XY"}, {Op::Read, twenty.substr(2), 4096}, {Op::Write, "!"}},
         "XY" + twenty.substr(2) + "!"},
        {"append, read back, append",
         "a+",
         "abc",
         {{Op::Write, "de"},
          {Op::Read, "", 4096},
          {Op::Seek, "", 1},
          {Op::Read, "bcde", 4096},
          {Op::Put, "", 'f'},
          {Op::Get, "", FAILED},
          {Op::Seek, "", 0},
          {Op::Get, "", 'a'},
          {Op::Write, big}},
         "abcdef" + big},
        {"read, then append",
         "ab+",
         "abc",
         {{Op::Get, "", 'a'}, {Op::Write, "d"}, {Op::Read, "", 4096}},
         "abcd"},
        {"rewind between",
         "wb+",
         "",
         {{Op::Write, big},
          {Op::Rewind},
          {Op::Read, big.substr(0, 4096), 4096},
          {Op::Put, "", '!'},
          {Op::Rewind},
          {Op::Put, "", '?'},
          {Op::Get, "", uint32_t(big[1])}},
         "?" + big.substr(1, 4095) + "!" + big.substr(4097)},
    };
    for (const Case& c : cases) {
        write_text(root + "f.dat", c.initial);
        const uint32_t h = open("f.dat", c.mode);
        ASSERT_NE(h, 0u) << c.name;
        int n = 0;
        for (const Step& s : c.steps) {
            const std::string label = std::string(c.name) + ", step " + std::to_string(n++);
            switch (s.op) {
            case Op::Write:
                for (std::size_t i = 0; i < s.data.size(); ++i)
                    write8(m, static_cast<uint16_t>(BUFFER + i), static_cast<uint8_t>(s.data[i]));
                EXPECT_EQ(call(FileWrite, BUFFER, 1, s.data.size(), h), s.data.size()) << label;
                break;
            case Op::Read: {
                std::fill_n(m.memory.begin() + BUFFER, s.value, uint8_t{0});
                EXPECT_EQ(call(FileRead, BUFFER, 1, s.value, h), s.data.size()) << label;
                EXPECT_EQ(std::string(reinterpret_cast<char*>(&m.memory[BUFFER]), s.data.size()),
                          s.data)
                    << label;
                break;
            }
            case Op::Put: EXPECT_EQ(call(FilePutByte, s.value, h), s.value) << label; break;
            case Op::Get: EXPECT_EQ(call(FileGetByte, h), s.value) << label; break;
            case Op::Seek: EXPECT_EQ(call(FileSeek, h, s.value, 0), 0u) << label; break;
            case Op::Tell: EXPECT_EQ(call(FileTell, h), s.value) << label; break;
            case Op::Rewind: call_void(FileRewind, h); break;
            }
        }
        call_void(FileClose, h);
        EXPECT_EQ(read_text(root + "f.dat"), c.on_disk) << c.name;
        EXPECT_EQ(t.depth(), 0u);
    }
}

TEST_F(FilesTest, FoldersAndNames) {
    EXPECT_EQ(call(FileGetByte, open("data\\score.dat", "rb")), uint32_t('S'));
    close_all_files(m);
    EXPECT_EQ(change_folder("data"), FAILED);
    EXPECT_EQ(m.files.current_folder, root + "data/");
    EXPECT_EQ(call(FileGetByte, open("score.dat", "rb")), uint32_t('S'));
    EXPECT_EQ(call(FileGetByte, open("/data/score.dat", "rb")), uint32_t('S'));
    EXPECT_EQ(call(FileGetByte, open("\\three.dat", "rb")), uint32_t('a'));
    close_all_files(m);
    EXPECT_EQ(open("three.dat", "rb"), 0u); // relative to data/
    EXPECT_EQ(change_folder(""), FAILED);
    EXPECT_EQ(change_folder("."), FAILED);
    EXPECT_EQ(m.files.current_folder, root + "data/");
    EXPECT_EQ(change_folder("missing"), 0u);
    EXPECT_EQ(change_folder("score.dat"), 0u); // a file, not a folder
    EXPECT_EQ(m.files.current_folder, root + "data/");
    EXPECT_EQ(change_folder(".."), FAILED);
    EXPECT_EQ(m.files.current_folder, root);
    EXPECT_EQ(change_folder(".."), 0u);
    EXPECT_EQ(m.files.current_folder, root);
    EXPECT_EQ(change_folder("data/"), FAILED);
    EXPECT_EQ(change_folder("\\"), FAILED);
    EXPECT_EQ(m.files.current_folder, root);
    EXPECT_EQ(change_folder("./data//.\\"), FAILED);
    EXPECT_EQ(m.files.current_folder, root + "data/");
    EXPECT_EQ(t.depth(), 0u);
    // The host follows every successful change, and only those.
    const std::vector<std::string> heard = {root + "data/", root + "data/", root + "data/", root,
                                            root + "data/", root,           root + "data/"};
    EXPECT_EQ(dialog.working_folders, heard);

    // A folder cannot be opened as a file, nor can a name ending with a separator.
    EXPECT_EQ(open("/data", "rb"), 0u);
    EXPECT_EQ(open("", "rb"), 0u);
    EXPECT_EQ(open("score.dat\\", "rb"), 0u);
    EXPECT_EQ(open("..", "rb"), 0u);
}

TEST_F(FilesTest, NamesAreGbkOnTheMachineAndUtf8OnTheHost) {
    const std::string gbk = utf8_to_gbk("成绩.dat").value();
    ASSERT_EQ(gbk.size(), 8u);
    const uint32_t h = open(gbk, "wb");
    ASSERT_NE(h, 0u);
    call_void(FileClose, h);
    EXPECT_EQ(access((root + "成绩.dat").c_str(), F_OK), 0);

    // A second byte 0x5C belongs to its character and separates nothing.
    const std::string with_backslash = "\x81\x5C.dat";
    const std::string host_name = gbk_to_utf8(with_backslash).value();
    ASSERT_EQ(host_name.find('\\'), std::string::npos);
    ASSERT_NE(open(with_backslash, "wb"), 0u);
    EXPECT_EQ(access((root + host_name).c_str(), F_OK), 0);

    EXPECT_EQ(open("\xFF\xFF.dat", "wb"), 0u); // not GBK
    EXPECT_EQ(open("bad\x81", "wb"), 0u);      // a lead byte without its second byte
}

TEST_F(FilesTest, HostileNamesCreateNothingOutsideTheRoot) {
    const std::string outer_name = outer.substr(outer.rfind('/') + 1);
    const std::string long_component(240, 'a');
    std::string climbing;
    for (int i = 0; i < 60; ++i) climbing += "data\\..\\";
    const std::string cases[] = {
        "..\\x.dat",
        "/../x",
        "\\..\\x.dat",
        "../x.dat",
        "data\\..\\..\\x.dat",
        "data/../../root/../x.dat",
        "..\\ROOT\\x.dat",
        "..\\root\\..\\x.dat",
        "..\\..\\" + outer_name + "\\x.dat",
        outer + "/x.dat", // an absolute host path is a name under the root
        "\\\\..\\x.dat",
        "data\\\\..\\\\..\\x.dat",
        ".\\..\\x.dat",
        std::string(300, 'a'),     // longer than any machine name
        long_component + ".dat",   // normalised path too long
        climbing + "x.dat",        // joined path too long
        "\x81\\..\\..\\..\\x.dat", // the 0x5C after a lead byte is no separator
        "x.dat\xFF..\\..\\y",
    };
    for (const std::string& name : cases) {
        for (const char* mode : {"w", "a+", "r"}) {
            const uint32_t h = open(name, mode);
            if (h) call_void(FileClose, h);
        }
        change_folder(name);
        EXPECT_EQ(m.files.current_folder.compare(0, root.size(), root), 0) << name;
        change_folder("\\");
    }
    EXPECT_EQ(entries_of(outer), (std::set<std::string>{".", "..", "root"}));
    EXPECT_EQ(entries_of(root),
              (std::set<std::string>{".", "..", "data", "three.dat", "twenty.dat"}));
    EXPECT_EQ(entries_of(root + "data"), (std::set<std::string>{".", "..", "score.dat"}));
    EXPECT_EQ(t.depth(), 0u);

    // Names that stay inside are still fine, however they get there.
    EXPECT_NE(open("data\\..\\data\\..\\three.dat", "rb"), 0u);
    // A NUL ends the name: nothing after it is part of it.
    put_string(NAME, std::string("three.dat\0..\\..\\x", 17));
    put_string(MODE, "rb");
    EXPECT_NE(call(FileOpen, NAME, MODE), 0u);
}

TEST_F(FilesTest, WithoutARootNothingOpens) {
    m.files.root_folder.clear();
    m.files.current_folder.clear();
    EXPECT_EQ(open("three.dat", "rb"), 0u);
    EXPECT_EQ(change_folder("\\"), 0u);
    m.files.root_folder = "relative/";
    m.files.current_folder = "relative/";
    EXPECT_EQ(open("x.dat", "wb"), 0u);
}

TEST_F(FilesTest, ChooseFileStoresTheBareName) {
    write8(m, BUFFER, 0x41);
    EXPECT_EQ(call(ChooseFile, BUFFER), 0u); // cancelled
    EXPECT_EQ(get_string(BUFFER), "");
    EXPECT_EQ(dialog.asked_folder, root);

    dialog.answer = true;
    struct Case {
        std::string path;
        uint32_t result;
        std::string stored;
    };
    write_text(outer + "/outside.txt", "x");
    write_text(root + "data/数据.dat", "x");
    const Case cases[] = {
        {root + "data/score.dat", FAILED, "score.dat"},
        {root + "data/./../three.dat", FAILED, "three.dat"},
        {outer + "/outside.txt", FAILED, "outside.txt"}, // the user may browse anywhere
        {root + "data/数据.dat", FAILED, utf8_to_gbk("数据.dat").value()},
        {root + "missing.dat", 0, ""},
        {root + "data", 0, ""}, // a folder is no file
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        dialog.path = c.path;
        put_string(BUFFER, "junk");
        EXPECT_EQ(call(ChooseFile, BUFFER), c.result) << c.path;
        EXPECT_EQ(get_string(BUFFER), c.stored) << c.path;
    }
    EXPECT_EQ(t.depth(), 0u);
    remove_tree(outer + "/outside.txt");
}

TEST_F(FilesTest, RandomArgumentsKeepTheStackBalancedAndTheFilesInTheRoot) {
    struct Entry {
        void (*function)(Machine&);
        int pops, pushes;
    };
    const Entry entries[] = {
        {FileOpen, 2, 1},    {FileClose, 1, 0},   {FileRead, 4, 1},     {FileWrite, 4, 1},
        {FileSeek, 3, 1},    {FileTell, 1, 1},    {FileAtEnd, 1, 1},    {FileRewind, 1, 0},
        {FileGetByte, 1, 1}, {FilePutByte, 2, 1}, {ChangeFolder, 1, 1}, {ChooseFile, 1, 1},
    };
    dialog.answer = true;
    dialog.path = root + "three.dat";
    const uint32_t hostile[] = {
        0,    0xFF, 0xFFFF, 0x80000000u, 0xFFFFFFFFu, 0x80,   0x81,       0x82,       0x83, 0x180,
        NAME, MODE, 0xFFFC, 0xFFF8,      0x3300,      0xFFFE, 0x7FFFFFFF, 0xFFFF8000, 1,    2};
    int opened = 0;
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int i = 0; i < 3000; ++i) {
        if (i % 40 == 0) {
            close_all_files(m); // as the end of a program does
            // Names and modes that open, near the top of memory too, so that files
            // really are read, written and sought with the hostile values.
            put_string(NAME, "r.dat");
            put_string(0xFFFC, "w+"); // wraps past 0xFFFF
            put_string(MODE, "ab+");
            put_string(0x3300, "data");
            put_string(0xFFF8, "\\x.dat");
        }
        const Entry& entry = entries[next() % std::size(entries)];
        if (entry.function == FileOpen && next() % 2) {
            static constexpr uint32_t kNames[] = {NAME, 0x3300, 0xFFF8};
            push(m, kNames[next() % std::size(kNames)]);
            push(m, next() % 2 ? MODE : 0xFFFC);
        } else {
            for (int a = 0; a < entry.pops; ++a)
                push(m,
                     next() % 4 == 0 ? next() * 2654435761u : hostile[next() % std::size(hostile)]);
        }
        const uint8_t before = m.stack_index;
        entry.function(m);
        ASSERT_EQ(uint8_t(m.stack_index - before), uint8_t(4 * (entry.pushes - entry.pops))) << i;
        if (entry.function == FileOpen && pop(m) != 0) ++opened;
        m.stack_index = 0;
    }
    EXPECT_GT(opened, 10); // the hostile values did meet open files
    close_all_files(m);
    EXPECT_EQ(entries_of(outer), (std::set<std::string>{".", "..", "root"}));
    EXPECT_EQ(m.files.current_folder.compare(0, root.size(), root), 0);
}

// Symbolic links below the root: out of it to a folder (absolute, relative and one
// level down), to a file, to a file not created yet, and links that stay inside.
// Machine names never pass a link, wherever it points: every one is refused alike,
// whether the kernel resolves the name (openat2) or the walk does.
struct FileLinksTest : FilesTest {
    std::string outside; // beside the root, ends with '/'

    void SetUp() override {
        outside = outer + "/outside/";
        ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
        write_text(outside + "secret.dat", "SECRET");
        const std::pair<std::string, std::string> links[] = {
            {outside, "lnk"},
            {"../outside", "rel"},
            {outside, "data/lnk"},
            {outside + "secret.dat", "file_lnk"},
            {outside + "new.dat", "dangling"},
            {"data", "inner"},
            {"three.dat", "inner_file"},
        };
        for (const auto& [target, name] : links)
            ASSERT_EQ(symlink(target.c_str(), (root + name).c_str()), 0) << name;
    }

    // Nothing outside the root changed, and nothing inside did either.
    void expect_nothing_changed() {
        EXPECT_EQ(entries_of(outer), (std::set<std::string>{".", "..", "root", "outside"}));
        EXPECT_EQ(entries_of(outside), (std::set<std::string>{".", "..", "secret.dat"}));
        EXPECT_EQ(read_text(outside + "secret.dat"), "SECRET");
        EXPECT_EQ(entries_of(root),
                  (std::set<std::string>{".", "..", "data", "three.dat", "twenty.dat", "lnk", "rel",
                                         "file_lnk", "dangling", "inner", "inner_file"}));
        EXPECT_EQ(entries_of(root + "data"),
                  (std::set<std::string>{".", "..", "score.dat", "lnk"}));
        EXPECT_EQ(read_text(root + "three.dat"), "abc");
        EXPECT_EQ(read_text(root + "data/score.dat"), "SCORE");
        struct stat info {};
        EXPECT_EQ(lstat((root + "dangling").c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
    }
};

TEST_F(FileLinksTest, FilesAreNeverOpenedThroughALink) {
    const char* names[] = {
        "lnk\\secret.dat",
        "lnk\\new.dat",
        "lnk/secret.dat",
        "\\lnk\\new.dat",
        "rel\\secret.dat",
        "rel\\new.dat",
        "data\\lnk\\new.dat",
        "data\\lnk\\secret.dat",
        "\\data\\lnk\\new.dat",
        "data/./lnk//new.dat",
        "file_lnk",
        "dangling",
        "inner\\score.dat",
        "inner_file",
        "inner\\lnk\\new.dat",
    };
    for (const char* name : names) {
        for (const char* mode : {"r", "rb+", "w", "wb+", "a", "ab+"}) {
            const uint32_t h = open(name, mode);
            EXPECT_EQ(h, 0u) << name << " " << mode;
            if (h) call_void(FileClose, h);
        }
    }
    EXPECT_EQ(t.depth(), 0u);
    expect_nothing_changed();

    // ".." is resolved in the name before any link is met, as it always was.
    const uint32_t h = open("lnk\\..\\three.dat", "rb");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(call(FileGetByte, h), uint32_t('a'));
}

TEST_F(FileLinksTest, FoldersAreNeverEnteredThroughALink) {
    for (const char* name : {"lnk", "lnk\\", "rel", "data\\lnk", "\\data\\lnk\\", "inner"}) {
        EXPECT_EQ(change_folder(name), 0u) << name;
        EXPECT_EQ(m.files.current_folder, root) << name;
    }
    EXPECT_TRUE(dialog.working_folders.empty());
    EXPECT_EQ(change_folder("lnk\\.."), FAILED); // the root again, by its name

    // From a real folder below the root, its own link is refused the same way.
    EXPECT_EQ(change_folder("data"), FAILED);
    EXPECT_EQ(change_folder("lnk"), 0u);
    EXPECT_EQ(open("lnk\\new.dat", "w"), 0u);
    EXPECT_EQ(m.files.current_folder, root + "data/");
    EXPECT_EQ(t.depth(), 0u);
    expect_nothing_changed();
}

// A folder entered while it was real and replaced by a link afterwards: the current
// folder is a name, resolved below the root again by every open.
TEST_F(FileLinksTest, AFolderReplacedByALinkIsNotFollowed) {
    ASSERT_EQ(mkdir((root + "sub").c_str(), 0700), 0);
    EXPECT_EQ(change_folder("sub"), FAILED);
    ASSERT_EQ(rmdir((root + "sub").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (root + "sub").c_str()), 0);
    for (const char* mode : {"w", "a+", "r"}) EXPECT_EQ(open("secret.dat", mode), 0u) << mode;
    EXPECT_EQ(open("new.dat", "w"), 0u);
    EXPECT_EQ(entries_of(outside), (std::set<std::string>{".", "..", "secret.dat"}));
    EXPECT_EQ(read_text(outside + "secret.dat"), "SECRET");
}

TEST_F(FileLinksTest, OpenBeneathRefusesLinksAndClimbing) {
    struct Case {
        const char* path;
        int flags;
        int error; // 0: opens
    };
    const int create = O_WRONLY | O_CREAT;
    const Case cases[] = {
        {"three.dat", O_RDONLY, 0},
        {"data/score.dat", O_RDWR, 0},
        {"", O_PATH | O_DIRECTORY, 0},
        {"data", O_PATH | O_DIRECTORY, 0},
        {"lnk", O_PATH | O_DIRECTORY, -1},
        {"lnk", O_PATH, -1}, // O_PATH alone would open the link itself
        {"lnk/secret.dat", O_RDONLY, -1},
        {"rel/new.dat", create, -1},
        {"data/lnk/new.dat", create, -1},
        {"dangling", create, -1},
        {"file_lnk", O_RDONLY, -1},
        {"inner/score.dat", O_RDONLY, -1},
        {"inner_file", O_RDONLY, -1},
        {"missing/new.dat", create, ENOENT},
        {"three.dat/x", O_RDONLY, ENOTDIR},
        {"../outside/secret.dat", O_RDONLY, EINVAL},
        {"data/../three.dat", O_RDONLY, EINVAL},
        {"./three.dat", O_RDONLY, EINVAL},
        {"data//score.dat", O_RDONLY, EINVAL},
        {"/three.dat", O_RDONLY, EINVAL},
        {"three.dat/", O_RDONLY, EINVAL},
    };
    for (BeneathResolver resolver : {BeneathResolver::Kernel, BeneathResolver::Walk}) {
        for (const Case& c : cases) {
            const std::string label =
                std::string(c.path) + (resolver == BeneathResolver::Walk ? " (walk)" : " (kernel)");
            errno = 0;
            const int fd = open_beneath(root, c.path, c.flags, 0644, resolver);
            if (c.error == 0) {
                EXPECT_GE(fd, 0) << label << ": " << std::strerror(errno);
            } else {
                EXPECT_LT(fd, 0) << label;
                if (c.error > 0) {
                    EXPECT_EQ(errno, c.error) << label;
                }
            }
            if (fd >= 0) close(fd);
        }
    }
    // The one file that may be created here was not (its folder is missing); the link
    // targets were not either.
    expect_nothing_changed();

    // Creating below the root works on both ways.
    for (BeneathResolver resolver : {BeneathResolver::Kernel, BeneathResolver::Walk}) {
        const int fd = open_beneath(root, "data/made.dat", O_WRONLY | O_CREAT, 0644, resolver);
        EXPECT_GE(fd, 0);
        if (fd >= 0) close(fd);
        EXPECT_EQ(access((root + "data/made.dat").c_str(), F_OK), 0);
        unlink((root + "data/made.dat").c_str());
    }
}

// The root folder is the host's: a link on the way to it is followed, and only the
// names below it are held to the rules.
TEST_F(FileLinksTest, TheRootMayBeReachedThroughALink) {
    const std::string linked_root = outer + "/root_link/";
    ASSERT_EQ(symlink(root.c_str(), (outer + "/root_link").c_str()), 0);
    for (BeneathResolver resolver : {BeneathResolver::Kernel, BeneathResolver::Walk}) {
        const int fd = open_beneath(linked_root, "data/score.dat", O_RDONLY, 0, resolver);
        EXPECT_GE(fd, 0) << std::strerror(errno);
        if (fd >= 0) close(fd);
        EXPECT_LT(open_beneath(linked_root, "data/lnk/secret.dat", O_RDONLY, 0, resolver), 0);
    }
    m.files.root_folder = linked_root;
    m.files.current_folder = linked_root;
    EXPECT_EQ(change_folder("data"), FAILED);
    EXPECT_EQ(call(FileGetByte, open("score.dat", "rb")), uint32_t('S'));
    EXPECT_EQ(open("lnk\\new.dat", "w"), 0u);
    EXPECT_EQ(entries_of(outside), (std::set<std::string>{".", "..", "secret.dat"}));
}

// A pipe below the root is refused at once, in every mode: it would block the open
// or the reads.
TEST_F(FilesTest, PipesAreRefusedWithoutWaiting) {
    ASSERT_EQ(mkfifo((root + "pipe").c_str(), 0600), 0);
    for (const char* mode : {"r", "r+", "w", "w+", "a", "a+"})
        EXPECT_EQ(open("pipe", mode), 0u) << mode;
    EXPECT_EQ(change_folder("pipe"), 0u);
    dialog.answer = true;
    dialog.path = root + "pipe";
    EXPECT_EQ(call(ChooseFile, BUFFER), 0u);
    EXPECT_EQ(t.depth(), 0u);
}

// What a call writes is on the disk once the next call on its handle comes, whatever
// that call is; until then it may wait in the stream's buffer.
TEST_F(FilesTest, AWriteReachesTheFileAtTheNextCallOnItsHandle) {
    const auto next_calls = std::vector<std::pair<const char*, std::function<void(uint32_t)>>>{
        {"FileTell", [&](uint32_t h) { EXPECT_EQ(call(FileTell, h), 5u); }},
        {"FileAtEnd", [&](uint32_t h) { EXPECT_EQ(call(FileAtEnd, h), 0u); }},
        {"FileSeek", [&](uint32_t h) { EXPECT_EQ(call(FileSeek, h, 0, 0), 0u); }},
        {"FileRewind", [&](uint32_t h) { call_void(FileRewind, h); }},
        {"FileRead", [&](uint32_t h) { EXPECT_EQ(call(FileRead, BUFFER + 0x100, 1, 4, h), 0u); }},
        {"FileGetByte", [&](uint32_t h) { EXPECT_EQ(call(FileGetByte, h), FAILED); }},
        {"FilePutByte", [&](uint32_t h) { EXPECT_EQ(call(FilePutByte, '!', h), uint32_t('!')); }},
        {"FileWrite", [&](uint32_t h) { EXPECT_EQ(call(FileWrite, BUFFER, 1, 1, h), 1u); }},
    };
    put_string(BUFFER, "hello");
    for (const auto& [name, next] : next_calls) {
        SCOPED_TRACE(name);
        const uint32_t h = open("f.dat", "w+");
        ASSERT_NE(h, 0u);
        EXPECT_EQ(call(FileWrite, BUFFER, 1, 5, h), 5u);
        next(h);
        EXPECT_EQ(read_text(root + "f.dat"), "hello");
        call_void(FileClose, h);
        EXPECT_EQ(t.depth(), 0u);
    }
}

// A folder that holds 64 KiB: a tmpfs of that size mounted on it where the test may
// mount one (as root), else a limit on the size of the files this process writes
// (writes past 64 KiB then fail with EFBIG, as they fail with ENOSPC on a full disk).
class SmallDisk {
public:
    static constexpr std::size_t kBytes = 64 * 1024;
    explicit SmallDisk(const std::string& folder) : folder_(folder) {
        mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") == 0;
        if (mounted_) return;
        getrlimit(RLIMIT_FSIZE, &saved_);
        const rlimit small{kBytes, saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &small);
        saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~SmallDisk() {
        if (mounted_) {
            umount2(folder_.c_str(), MNT_DETACH);
        } else {
            setrlimit(RLIMIT_FSIZE, &saved_);
            std::signal(SIGXFSZ, saved_handler_);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    // The error of a write that finds the disk full.
    int full_error() const { return mounted_ ? ENOSPC : EFBIG; }

private:
    std::string folder_;
    bool mounted_ = false;
    rlimit saved_{};
    void (*saved_handler_)(int) = SIG_DFL;
};

struct FullDiskTest : FilesTest {
    std::vector<FileFault> faults;
    FileFaultListener previous;
    std::unique_ptr<SmallDisk> disk;

    FullDiskTest() {
        mkdir((root + "disk").c_str(), 0700);
        disk = std::make_unique<SmallDisk>(root + "disk");
        previous = set_file_fault_listener(
            [this](const Machine&, const FileFault& fault) { faults.push_back(fault); });
    }
    ~FullDiskTest() override {
        close_all_files(m);
        set_file_fault_listener(previous);
        disk.reset();
    }
    std::size_t size_of(const std::string& path) {
        struct stat info {};
        return stat(path.c_str(), &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
    }
};

// 200 blocks of 1,024 bytes into 64 KiB: every block the program was told of reached
// the file, but for the last one before the first failure, which that failure (at the
// next call) reported; from then on every write is refused and says so.
TEST_F(FullDiskTest, WritesPastAFullDiskAreNeverCountedAsWritten) {
    const std::string block = pattern(1024);
    for (std::size_t i = 0; i < block.size(); ++i)
        write8(m, static_cast<uint16_t>(BUFFER + i), static_cast<uint8_t>(block[i]));
    struct Case {
        const char* name;
        std::function<uint32_t(uint32_t)> write; // one call: bytes it says it wrote
        uint32_t unit;                           // bytes of one call
    };
    const Case cases[] = {
        {"FileWrite", [&](uint32_t h) { return call(FileWrite, BUFFER, 1, 1024, h); }, 1024},
        {"FilePutByte",
         [&](uint32_t h) {
             const uint32_t c = call(FilePutByte, 'q', h);
             return c == FAILED ? 0u : 1u;
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        faults.clear();
        const uint32_t h = open("disk\\big.dat", "wb");
        ASSERT_NE(h, 0u);
        std::vector<uint32_t> told;
        for (std::size_t i = 0; i < 200 * 1024 / c.unit; ++i) told.push_back(c.write(h));
        call_void(FileClose, h);
        const std::size_t size = size_of(root + "disk/big.dat");
        EXPECT_LE(size, SmallDisk::kBytes);

        const auto first_failure = std::find(told.begin(), told.end(), 0u);
        ASSERT_NE(first_failure, told.end());
        EXPECT_TRUE(
            std::all_of(told.begin(), first_failure, [&](uint32_t n) { return n == c.unit; }));
        EXPECT_TRUE(std::all_of(first_failure, told.end(), [](uint32_t n) { return n == 0; }));
        const std::size_t claimed = static_cast<std::size_t>(first_failure - told.begin()) * c.unit;
        EXPECT_GE(claimed, size);
        EXPECT_LE(claimed - size, c.unit);

        ASSERT_EQ(faults.size(), 1u); // the failure itself; the refusals after it lose nothing
        EXPECT_FALSE(faults[0].at_close);
        EXPECT_EQ(faults[0].handle, 0x80);
        EXPECT_EQ(faults[0].error, disk->full_error());
        EXPECT_EQ(faults[0].path, root + "disk/big.dat");
        unlink((root + "disk/big.dat").c_str());
    }
    EXPECT_EQ(t.depth(), 0u);
}

// The data of a write that fits in the stream's buffer but not on the disk: whichever
// call comes next on the handle fails with its failure value, or, for the calls
// without a result (a rewind, a close, the program's end), the fault is reported.
TEST_F(FullDiskTest, TheNextCallOnTheHandleSaysThatAWriteFailed) {
    struct Case {
        const char* name;
        std::function<void(uint32_t)> next;
        bool closes;
    };
    const Case cases[] = {
        {"FileWrite", [&](uint32_t h) { EXPECT_EQ(call(FileWrite, BUFFER, 1, 10, h), 0u); }, false},
        {"FilePutByte", [&](uint32_t h) { EXPECT_EQ(call(FilePutByte, 'x', h), FAILED); }, false},
        {"FileTell", [&](uint32_t h) { EXPECT_EQ(call(FileTell, h), FAILED); }, false},
        {"FileSeek", [&](uint32_t h) { EXPECT_EQ(call(FileSeek, h, 0, 0), FAILED); }, false},
        {"FileAtEnd", [&](uint32_t h) { EXPECT_EQ(call(FileAtEnd, h), FAILED); }, false},
        {"FileRead", [&](uint32_t h) { EXPECT_EQ(call(FileRead, BUFFER, 1, 10, h), 0u); }, false},
        {"FileGetByte", [&](uint32_t h) { EXPECT_EQ(call(FileGetByte, h), FAILED); }, false},
        {"FileRewind", [&](uint32_t h) { call_void(FileRewind, h); }, false},
        {"FileClose", [&](uint32_t h) { call_void(FileClose, h); }, true},
        {"the program's end", [&](uint32_t) { end_program(m); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        faults.clear();
        const uint32_t h = open("disk\\f.dat", "wb+");
        ASSERT_NE(h, 0u);
        EXPECT_EQ(call(FileWrite, BUFFER, 1, 60 * 1024, h), 60u * 1024);
        EXPECT_EQ(call(FileWrite, BUFFER, 1, 8 * 1024, h), 8u * 1024); // in the buffer
        EXPECT_TRUE(faults.empty());
        c.next(h);
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_EQ(faults[0].at_close, c.closes);
        EXPECT_EQ(faults[0].error, disk->full_error());
        EXPECT_EQ(faults[0].path, root + "disk/f.dat");
        if (!c.closes) {
            // Refused from now on, until a rewind; then the file takes writes again.
            const bool rewound = std::string(c.name) == "FileRewind";
            EXPECT_EQ(call(FileWrite, BUFFER, 1, 10, h), rewound ? 10u : 0u);
            EXPECT_EQ(call(FilePutByte, 'y', h), rewound ? uint32_t('y') : FAILED);
            call_void(FileRewind, h);
            EXPECT_EQ(call(FilePutByte, 'z', h), uint32_t('z'));
            EXPECT_EQ(call(FileTell, h), 1u);
            call_void(FileClose, h);
            EXPECT_EQ(faults.size(), 1u);
            EXPECT_EQ(read_text(root + "disk/f.dat").substr(0, 1), "z");
        }
        EXPECT_EQ(m.files.slots[0], nullptr);
        EXPECT_EQ(t.depth(), 0u);
        unlink((root + "disk/f.dat").c_str());
    }
}

TEST(FileFaults, Described) {
    FileFault fault;
    fault.handle = 0x81;
    fault.error = ENOSPC;
    fault.path = "/root/save.dat";
    EXPECT_EQ(describe_file_fault(fault),
              "writing /root/save.dat (handle 0x81) failed: No space left on device; data the "
              "program wrote was lost");
    fault.at_close = true;
    fault.path.clear();
    EXPECT_EQ(describe_file_fault(fault),
              "writing the file of handle 0x81 failed when it was closed: No space left on "
              "device; data the program wrote was lost");
}

TEST(ResolveMachinePath, Table) {
    FileState files;
    files.root_folder = "/sim/";
    files.current_folder = "/sim/data/";
    struct Case {
        const char* name;
        PathKind kind;
        const char* expected; // nullptr: refused
    };
    const Case cases[] = {
        {"x.dat", PathKind::File, "/sim/data/x.dat"},
        {"\\x.dat", PathKind::File, "/sim/x.dat"},
        {"/a/b/../c.dat", PathKind::File, "/sim/a/c.dat"},
        {"..\\x.dat", PathKind::File, "/sim/x.dat"},
        {"..\\..\\x.dat", PathKind::File, nullptr},
        {"a\\\\b", PathKind::File, "/sim/data/a/b"},
        {"a\\", PathKind::File, nullptr},
        {"a\\", PathKind::Folder, "/sim/data/a/"},
        {"", PathKind::Folder, "/sim/data/"},
        {".", PathKind::Folder, "/sim/data/"},
        {"\\", PathKind::Folder, "/sim/"},
        {"..", PathKind::Folder, "/sim/"},
        {"..\\..", PathKind::Folder, nullptr},
        {"..\\..\\sim", PathKind::Folder, "/sim/"},
        {"..\\..\\simulator", PathKind::Folder, nullptr},
        {"..\\..\\Sim\\x", PathKind::File, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> path = ResolveMachinePath(files, c.name, c.kind);
        if (c.expected) {
            EXPECT_EQ(path.value_or("<refused>"), c.expected) << c.name;
        } else {
            EXPECT_FALSE(path.has_value()) << c.name << " -> " << *path;
        }
    }
}

} // namespace
} // namespace orv
