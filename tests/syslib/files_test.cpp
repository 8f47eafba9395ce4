// File functions on a temporary root folder: modes, slots, reads and writes, end of
// file, seeking, bad handles, folders, the file dialog and names that try to leave
// the root.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/test_machine.h"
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
