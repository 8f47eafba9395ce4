// Reading pack indexes and the checks on device paths before extraction.
#include "lib/pack/pack_extract.h"
#include "lib/pack/pack_reader.h"
#include "lib/pack/pack_writer.h"

#include "lib/testing/process.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace orv::pack;
using orv::test::TempDir;
using orv::test::write_file;

namespace {

// Packs written by write_pack are read back through the index alone, with no data extracted.
TEST(PackReader, IndexOfAWrittenPack) {
    TempDir dir;
    write_file(dir / "a.dat", std::vector<uint8_t>(10, 1));
    write_file(dir / "b.dat", {});
    ASSERT_TRUE(write_pack((dir / "out.pac").string(), {{(dir / "a.dat").string(), "X/a.dat"},
                                                        {(dir / "b.dat").string(), "b.dat"}})
                    .ok);
    const PackIndex index = read_pack_index((dir / "out.pac").string());
    ASSERT_TRUE(index.complete) << index.problem;
    ASSERT_EQ(index.entries.size(), 2u);
    EXPECT_EQ(index.entries[0].device_path, "X/a.dat");
    EXPECT_EQ(index.entries[0].length, 10u);
    // 82 = 16-byte file header + 2-byte entry count + the first entry's 64-byte header, so the
    // data of the first entry starts straight after its header.
    EXPECT_EQ(index.entries[0].data_offset, 82u);
    EXPECT_EQ(index.entries[1].device_path, "b.dat");
    // An empty host file gives an entry of length 0 with no data bytes after its header.
    EXPECT_EQ(index.entries[1].length, 0u);
}

TEST(PackReader, FindsCutAndPaddedFiles) {
    TempDir dir;
    write_file(dir / "a.dat", std::vector<uint8_t>(10, 1));
    ASSERT_TRUE(write_pack((dir / "out.pac").string(), {{(dir / "a.dat").string(), "a.dat"}}).ok);
    std::vector<uint8_t> pack = orv::test::read_file(dir / "out.pac");

    // Dropping the last byte cuts the only entry's data short by one byte. The header still
    // parses, so readable stays true, but the reader then returns no entries at all rather than a
    // partial list.
    std::vector<uint8_t> cut(pack.begin(), pack.end() - 1);
    write_file(dir / "cut.pac", cut);
    const PackIndex cut_index = read_pack_index((dir / "cut.pac").string());
    EXPECT_TRUE(cut_index.readable);
    EXPECT_FALSE(cut_index.complete);
    EXPECT_TRUE(cut_index.entries.empty());

    // One byte too many leaves every entry intact, so the entry is still listed. complete turns
    // false because the file is longer than its entries account for.
    pack.push_back(0);
    write_file(dir / "padded.pac", pack);
    const PackIndex padded = read_pack_index((dir / "padded.pac").string());
    EXPECT_FALSE(padded.complete);
    EXPECT_EQ(padded.entries.size(), 1u);

    // A file that starts with other bytes is not taken for a pack at all, so readable is false.
    write_file(dir / "other.pac", {'P', 'K', 3, 4});
    EXPECT_FALSE(read_pack_index((dir / "other.pac").string()).readable);
}

// One input device path, whether it must be accepted, and the components expected when it is.
struct SafeCase {
    std::string device_path;
    bool accepted;
    std::vector<std::string> components;
};

class SafeDevicePath : public testing::TestWithParam<SafeCase> {};

// A rejection shows as a non-empty problem string. Components are compared only for accepted
// paths, since nothing is expected of them after a rejection.
TEST_P(SafeDevicePath, AcceptsOnlyPathsInsideTheFolder) {
    const SafePath path = safe_device_path(GetParam().device_path);
    EXPECT_EQ(path.problem.empty(), GetParam().accepted) << GetParam().device_path;
    if (GetParam().accepted) {
        EXPECT_EQ(path.components, GetParam().components);
    }
}

// The cases pin these rules. One leading "/" or "\" means the device root and is dropped, and
// either character splits components. A component that is "." or "..", an empty component from a
// doubled or trailing separator, an empty path or a bare root is refused, while ".." inside a
// longer name is allowed. Input is GBK bytes, and accepted components come back as converted text,
// so a final byte that does not complete a character is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, SafeDevicePath,
    testing::Values(
        SafeCase{"ORVO/game.orv", true, {"ORVO", "game.orv"}}, SafeCase{"a.dat", true, {"a.dat"}},
        SafeCase{"\xCE\xC4/\xD0\xC7.dat", true, {"文", "星.dat"}},
        SafeCase{"a..b/c..dat", true, {"a..b", "c..dat"}},
        // The device root is the target folder.
        SafeCase{"/c.dat", true, {"c.dat"}}, SafeCase{"/etc/passwd", true, {"etc", "passwd"}},
        SafeCase{"\\Games\\b.dat", true, {"Games", "b.dat"}},
        SafeCase{"A\\B/c.dat", true, {"A", "B", "c.dat"}},
        // 0x81 0x5C is one character, not a name and a separator.
        SafeCase{"\x81\x5C/x.dat", true, {"乗", "x.dat"}}, SafeCase{"../evil", false, {}},
        SafeCase{"A/../../evil", false, {}}, SafeCase{"A\\..\\..\\evil", false, {}},
        SafeCase{"\\..\\evil", false, {}}, SafeCase{"A/..", false, {}},
        SafeCase{"A//./b.dat", false, {}}, SafeCase{"A/./b.dat", false, {}},
        SafeCase{"//a.dat", false, {}}, SafeCase{"\\\\a.dat", false, {}}, SafeCase{"", false, {}},
        SafeCase{"/", false, {}}, SafeCase{"A/", false, {}}, SafeCase{"A\\", false, {}},
        SafeCase{".", false, {}}, SafeCase{"A/\xCE", false, {}}));

// Writes a pack of small files with the given device paths (GBK bytes).
std::string make_pack(const TempDir& dir, const std::vector<std::string>& device_paths) {
    // File i holds i + 1 bytes of the letter 'a' + i, so the first host file is "a" and the second
    // "bb". Later checks read these back to tell which entry landed where.
    std::vector<PackItem> items;
    for (size_t i = 0; i < device_paths.size(); ++i) {
        const std::string host = (dir / ("data" + std::to_string(i))).string();
        write_file(host, std::vector<uint8_t>(i + 1, static_cast<uint8_t>('a' + i)));
        items.push_back({host, device_paths[i]});
    }
    const std::string pack = (dir / "in.pac").string();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_TRUE(write_pack(pack, items).ok);
    return pack;
}

// Messages count entries from 1. Every clash must be found before anything is written, so the
// target folder x must not even be created.
TEST(PackExtract, RefusesEntriesThatWouldReplaceEachOther) {
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"same path", {"A/a.dat", "B/b.dat", "A/a.dat"}, "entries 1 and 3"},
        {"same path, other separator", {"A/a.dat", "A\\a.dat"}, "entries 1 and 2"},
        {"same path at the root", {"a.dat", "/a.dat"}, "entries 1 and 2"},
        {"a file where a folder must be", {"A", "A/b.dat"}, "entry 2 needs the folder A"},
        {"a folder where a file must be", {"A/B/c.dat", "A/B"}, "entry 1 needs the folder A/B"},
    };
    // Each case gets a fresh folder, so no leftover from one case can cause or hide the error of
    // another.
    for (const Case& c : cases) {
        TempDir dir;
        const std::string pack = make_pack(dir, c.paths);
        const ExtractResult result = extract_pack(pack, (dir / "x").string());
        EXPECT_NE(result.error.find(c.message), std::string::npos)
            << c.what << ": " << result.error;
        // These clashes are inside the pack itself, not with files already on disk, so file_exists
        // stays false.
        EXPECT_FALSE(result.file_exists) << c.what;
        EXPECT_FALSE(std::filesystem::exists(dir / "x")) << c.what;
    }
}

TEST(PackExtract, KeepsExistingFilesUnlessTheyMayBeReplaced) {
    TempDir dir;
    // new.dat gets 1 byte 'a' and old.dat 2 bytes 'b' from make_pack. These are the contents
    // checked after the forced extraction.
    const std::string pack = make_pack(dir, {"/new.dat", "A/old.dat"});
    std::filesystem::create_directory(dir / "x");
    std::filesystem::create_directory(dir / "x" / "A");
    write_file(dir / "x" / "A" / "old.dat", {'o', 'l', 'd'});

    // Without permission to replace, extraction refuses as a whole. Not even new.dat, which
    // clashes with nothing, is written.
    const ExtractResult kept = extract_pack(pack, (dir / "x").string());
    EXPECT_TRUE(kept.file_exists);
    EXPECT_NE(kept.error.find("A/old.dat exists already"), std::string::npos) << kept.error;
    EXPECT_EQ(orv::test::read_file(dir / "x" / "A" / "old.dat"),
              std::vector<uint8_t>({'o', 'l', 'd'}));
    EXPECT_FALSE(std::filesystem::exists(dir / "x" / "new.dat"));

    // The third argument allows existing files to be replaced. Both entries are then written and
    // the error is empty.
    const ExtractResult replaced = extract_pack(pack, (dir / "x").string(), true);
    EXPECT_EQ(replaced.error, "");
    EXPECT_EQ(orv::test::read_file(dir / "x" / "A" / "old.dat"), std::vector<uint8_t>(2, 'b'));
    EXPECT_EQ(orv::test::read_file(dir / "x" / "new.dat"), std::vector<uint8_t>(1, 'a'));
}

TEST(PackExtract, RefusesALinkInsideTheFolderAndLeavesNothing) {
    TempDir dir;
    std::filesystem::create_directory(dir / "outside");
    std::filesystem::create_directory(dir / "target");
    // ORVO inside target is a link to outside, so writing ORVO/game.orv would put a file outside
    // the target folder.
    std::filesystem::create_directory_symlink(dir / "outside", dir / "target" / "ORVO");
    write_file(dir / "a.dat", {1, 2});
    write_file(dir / "game.orv", {3});
    ASSERT_TRUE(
        write_pack((dir / "in.pac").string(), {{(dir / "a.dat").string(), "OrvoData/a.dat"},
                                               {(dir / "game.orv").string(), "ORVO/game.orv"}})
            .ok);
    // The error must come before any byte passes through the link, which the empty outside folder
    // confirms.
    EXPECT_NE(extract_pack((dir / "in.pac").string(), (dir / "target").string()).error, "");
    EXPECT_TRUE(std::filesystem::is_empty(dir / "outside"));
    // The folder made for the first entry is removed again.
    EXPECT_FALSE(std::filesystem::exists(dir / "target" / "OrvoData"));
    // The link itself is left in place; only folders made by the extraction are removed.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "target" / "ORVO"));
}

} // namespace
