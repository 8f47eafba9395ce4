// The pack writer: exact bytes, zero-length files, and the atomic replacement.
#include "lib/pack/device_path.h"
#include "lib/pack/pack_writer.h"

#include "lib/testing/process.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace orv::pack;
using orv::test::read_file;
using orv::test::TempDir;
using orv::test::write_file;

namespace {

// Turns text into its bytes, without a terminating zero.
std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(PackWriter, OneEntryExampleIs85Bytes) {
    TempDir dir;
    write_file(dir / "game.orv", bytes("xyz"));
    const PackResult result =
        write_pack((dir / "out.pac").string(), {{(dir / "game.orv").string(), "ORVO/game.orv"}});
    ASSERT_TRUE(result.ok) << result.failed_file << result.reason;

    // The expected layout is built field by field. A 4-byte signature is padded with zeros to 16
    // bytes, followed by a 2-byte little-endian entry count of 1 and a 4-byte little-endian length
    // of 3. The device path is then padded with zeros up to offset 82 (18 + 64), and the three
    // data bytes follow. 82 + 3 = 85 bytes in all.
    std::vector<uint8_t> expected = {0x50, 0x41, 0x43, 0x20};
    expected.resize(16, 0);
    expected.insert(expected.end(), {0x01, 0x00, 0x03, 0x00, 0x00, 0x00});
    const std::string path = "ORVO/game.orv";
    expected.insert(expected.end(), path.begin(), path.end());
    expected.resize(82, 0);
    expected.insert(expected.end(), {0x78, 0x79, 0x7A});
    EXPECT_EQ(read_file(dir / "out.pac"), expected);
}

// 18 + (64 + 10) + (64 + 20) = 176 bytes: each entry is its 64-byte header followed directly by
// its data, with no padding between entries.
TEST(PackWriter, TwoEntriesOf10And20BytesGive176Bytes) {
    TempDir dir;
    write_file(dir / "a.dat", std::vector<uint8_t>(10, 0xAA));
    write_file(dir / "b.dat", std::vector<uint8_t>(20, 0xBB));
    ASSERT_TRUE(
        write_pack((dir / "out.pac").string(), {{(dir / "a.dat").string(), "OrvoData/a.dat"},
                                                {(dir / "b.dat").string(), "OrvoData/b.dat"}})
            .ok);
    const std::vector<uint8_t> pack = read_file(dir / "out.pac");
    ASSERT_EQ(pack.size(), 176u);
    // Bytes 16 and 17 hold the entry count, low byte first.
    EXPECT_EQ(pack[16], 0x02);
    EXPECT_EQ(pack[17], 0x00);
    // Second entry header at 18 + 64 + 10 = 92: length 20, then its path.
    EXPECT_EQ(pack[92], 20);
    // Bytes 96 to 110 are the 14 path bytes, right after the second header's 4-byte length field.
    EXPECT_EQ(std::string(pack.begin() + 96, pack.begin() + 110), "OrvoData/b.dat");
    // 156 = 96 + 60: the path field is 60 bytes wide, so b.dat's first data byte follows it.
    EXPECT_EQ(pack[156], 0xBB);
    // Byte 81 is the last byte of the first path field and is still zero padding. Byte 82 is the
    // first data byte.
    EXPECT_EQ(pack[81], 0x00);
    EXPECT_EQ(pack[82], 0xAA);
}

TEST(PackWriter, ZeroLengthFileAndFullPathField) {
    TempDir dir;
    write_file(dir / "empty.dat", {});
    // PACK_PATH_FIELD is the full width of the path field: 60 bytes, from offset 22 up to the end
    // of the 82-byte file.
    const std::string full(PACK_PATH_FIELD, 'p');
    ASSERT_TRUE(write_pack((dir / "out.pac").string(), {{(dir / "empty.dat").string(), full}}).ok);
    const std::vector<uint8_t> pack = read_file(dir / "out.pac");
    ASSERT_EQ(pack.size(), 18u + 64u); // the entry is exactly its 64-byte header
    // The low byte of the 4-byte zero length.
    EXPECT_EQ(pack[18], 0);
    // A 60-byte path fills the field without a terminating zero.
    EXPECT_EQ(std::string(pack.begin() + 22, pack.end()), full);
}

TEST(PackWriter, LargeFileIsCopiedWhole) {
    TempDir dir;
    // 200 KiB plus 17 bytes, filled with a varying pattern, so a misplaced or repeated block would
    // not compare equal.
    std::vector<uint8_t> data(200 * 1024 + 17);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + 7);
    write_file(dir / "big.dat", data);
    ASSERT_TRUE(
        write_pack((dir / "out.pac").string(), {{(dir / "big.dat").string(), "D/big.dat"}}).ok);
    const std::vector<uint8_t> pack = read_file(dir / "out.pac");
    ASSERT_EQ(pack.size(), 82 + data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), pack.begin() + 82));
}

TEST(PackWriter, VanishedHostFileKeepsTheOldPackAndLeavesNoTemporaryFile) {
    TempDir dir;
    write_file(dir / "out.pac", bytes("old pack"));
    write_file(dir / "a.dat", bytes("abc"));
    const std::string gone = (dir / "gone.dat").string();
    // The first item is valid; writing fails on the second, which exists nowhere.
    const PackResult result = write_pack(
        (dir / "out.pac").string(), {{(dir / "a.dat").string(), "D/a.dat"}, {gone, "D/gone.dat"}});
    EXPECT_FALSE(result.ok);
    // failed_file names the host file that could not be read, not the pack.
    EXPECT_EQ(result.failed_file, gone);
    EXPECT_FALSE(result.reason.empty());
    EXPECT_EQ(read_file(dir / "out.pac"), bytes("old pack"));
    // Counting every directory entry catches a leftover temporary file whatever its name.
    size_t files = 0;
    for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 2u); // out.pac and a.dat only
}

// The folder does not exist, so the pack cannot be created; failed_file then names the pack file
// itself.
TEST(PackWriter, UnwritableTargetNamesThePackFile) {
    TempDir dir;
    write_file(dir / "a.dat", bytes("abc"));
    const std::string target = (dir / "no-such-folder" / "out.pac").string();
    const PackResult result = write_pack(target, {{(dir / "a.dat").string(), "D/a.dat"}});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failed_file, target);
}

TEST(PackWriter, ReplacesAnExistingPackKeepingItsPermissions) {
    TempDir dir;
    write_file(dir / "out.pac", bytes("old pack"));
    // 0640 is set beforehand so that a replacement carrying some other mode would fail the check.
    std::filesystem::permissions(dir / "out.pac", std::filesystem::perms(0640));
    write_file(dir / "a.dat", bytes("abc"));
    ASSERT_TRUE(write_pack((dir / "out.pac").string(), {{(dir / "a.dat").string(), "D/a.dat"}}).ok);
    // 18 + 64 + 3 = 85 bytes: the old 8-byte content is fully replaced.
    EXPECT_EQ(read_file(dir / "out.pac").size(), 18u + 64u + 3u);
    EXPECT_EQ(std::filesystem::status(dir / "out.pac").permissions(), std::filesystem::perms(0640));
}

} // namespace
