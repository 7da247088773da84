/*
 * Builds carriers, which are program files with a directory and member files attached, and checks
 * how they are opened and unpacked. A patch field inside the program holds the offset of the
 * directory, the directory gives each member's offset counted from the end of the directory, and
 * the whole may run on into numbered part files. Some tests pack with CarrierWriter, while others
 * lay the bytes out by hand to reach positions and damage of their own choosing. Open must succeed
 * before Extract can copy a member by name. Carriers are written to one temporary folder and
 * members to another, so an empty output folder proves that a failed copy left nothing behind.
 */
#include "setup/CarrierArchive.h"
#include "setup/CarrierWriter.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// so a missing output shows as a mismatch against non-empty contents.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Low byte first, whatever the machine's own order: 1000, which is 0x3E8, becomes E8 03 00 00.
void PutLe32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

// The pattern repeats after 251 bytes, which does not divide a part size of 1000: bytes 1000 apart
// differ by 247 places in the cycle. A piece copied from the wrong part therefore shows up in the
// comparison.
std::string Pattern(size_t size, char seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i % 251);
    return bytes;
}

// A program file of size bytes whose patch field, at markerAt, is unfilled.
std::string Program(size_t size, size_t markerAt = 40) {
    std::string bytes(size, 'x');
    // The field takes 24 bytes: 8 of marker, 15 for the number and a closing NUL. As 24 bytes
    // replace 24, the program keeps its size, provided that markerAt + 24 lies within it.
    bytes.replace(markerAt, 24, std::string("BIGFILE:patchpatchpatch") + '\0');
    return bytes;
}

// Part 0: program bytes with the field set to the directory offset and the
// directory behind them.
std::string Patched(std::string program, size_t markerAt, const std::string& directory) {
    // The directory is appended right behind the program, so the program's size is the directory's
    // offset.
    const std::string number = std::to_string(program.size());
    // Skips the 8 marker bytes and writes the number right-aligned in 15: a size of 700 becomes
    // twelve spaces and "700". The width must stay 15, or the NUL and the bytes behind it would
    // move and the offset would no longer fit.
    program.replace(markerAt + 8, 15, std::string(15 - number.size(), ' ') + number);
    return program + directory;
}

class CarrierArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work_.IsValid());
        ASSERT_TRUE(out_.IsValid());
    }
    // Holds for partial files too, which is why members go to a folder of their own and not to the
    // one with the carriers.
    bool OutIsEmpty() const { return std::filesystem::is_empty(out_.Path()); }

    test_support::TempFolder work_{"tw-carrier"};
    test_support::TempFolder out_{"tw-carrier-out"};
};

// The number part still reads "patchpatchpatch", which starts with no digit, so there is no
// directory offset to follow.
TEST_F(CarrierArchiveTest, UnfilledPatchFieldIsNoCarrier) {
    const std::string program = work_.Write("setup", Program(500));
    CarrierArchive carrier;
    EXPECT_FALSE(carrier.Open(program));
    EXPECT_TRUE(carrier.GetEntries().empty());
}

TEST_F(CarrierArchiveTest, NameInCapitalsFindsTheMember) {
    const std::string zip = work_.Write("setup.zip", Pattern(5000, 'a'));
    const std::string other = work_.Write("readme", "text");
    const std::string loader = work_.Write("loader", Program(700));
    uint64_t offset = 0;
    std::string error;
    const std::string output = work_.In("packed");
    ASSERT_TRUE(CarrierWriter::Write(loader, {{"readme", other}, {"setup.zip", zip}}, output, 0, offset, error))
        << error;
    CarrierArchive carrier;
    ASSERT_TRUE(carrier.Open(output)) << carrier.GetError();
    // The directory begins exactly where the 700 bytes of the loader end.
    EXPECT_EQ(carrier.GetDirectoryOffset(), 700u);
    ASSERT_EQ(carrier.GetEntries().size(), 2u);
    // Matching ignores case, but the file is created under the directory's spelling, as the next
    // check on "setup.zip" shows.
    ASSERT_TRUE(carrier.Extract("SETUP.ZIP", out_.Text())) << carrier.GetError();
    EXPECT_EQ(ReadAll(out_.In("setup.zip")), ReadAll(zip));
    EXPECT_FALSE(carrier.Extract("missing.zip", out_.Text()));
    // A member is never written over an existing file.
    EXPECT_FALSE(carrier.Extract("setup.zip", out_.Text()));
}

TEST_F(CarrierArchiveTest, MemberFromPartZeroToPartTwoCopiesWhole) {
    const std::string big = work_.Write("big", Pattern(2500, 'k'));
    const std::string small = work_.Write("small", "0123456789");
    const std::string loader = work_.Write("loader", Program(300));
    uint64_t offset = 0;
    std::string error;
    const std::string output = work_.In("setup.exe");
    // With parts of 1000 bytes, the loader and both members come to at least 300 + 10 + 2500 =
    // 2810 bytes, so a third file, setup.002, is needed.
    ASSERT_TRUE(CarrierWriter::Write(loader, {{"small", small}, {"big", big}}, output, 1000, offset, error)) << error;
    ASSERT_TRUE(std::filesystem::exists(work_.In("setup.002")));
    EXPECT_EQ(std::filesystem::file_size(output), 1000u);

    CarrierArchive carrier;
    ASSERT_TRUE(carrier.Open(output)) << carrier.GetError();
    // Makes sure the member starts in part 0; otherwise the copy would not cross both part
    // boundaries and the test would prove less than its name says.
    ASSERT_LT(carrier.GetDataStart() + carrier.GetEntries()[1].offset, 1000u);
    ASSERT_TRUE(carrier.Extract("big", out_.Text())) << carrier.GetError();
    EXPECT_EQ(ReadAll(out_.In("big")), ReadAll(big));

    // A part that went missing fails the copy and leaves no file.
    std::filesystem::remove(work_.In("setup.002"));
    // The first copy must go, because Extract refuses an existing file: the next call would then
    // fail for that reason and not for the missing part.
    std::filesystem::remove(out_.In("big"));
    // The carrier is still open with its directory read, and parts 0 and 1 are still there, so the
    // failure comes at the last part and what was copied by then has to be removed.
    EXPECT_FALSE(carrier.Extract("big", out_.Text()));
    EXPECT_TRUE(OutIsEmpty());
}

TEST_F(CarrierArchiveTest, PositionPicksPartAndOffset) {
    // S = 1000; D + offset = 2500: the member starts in part 2 at 500.
    std::string directory;
    PutLe32(directory, 0);
    PutLe32(directory, 1);
    const std::string program = Program(200);
    // The program's 200 bytes, 8 for the leading number and the count, 8 for the entry's offset
    // and size, and 5 for "data" with its NUL: 221.
    const uint32_t dataStart = 200 + 8 + 8 + 5;
    // Offsets count from the data start, so the entry holds 2500 - 221 = 2279.
    PutLe32(directory, 2500 - dataStart);
    PutLe32(directory, 10);
    directory += std::string("data") + '\0';
    std::string part0 = Patched(program, 40, directory);
    // Part 0's length sets the part size, so it is padded to exactly 1000: position 2500 then
    // gives part 2, offset 500.
    part0.resize(1000, 'p');
    work_.Write("loader.exe", part0);
    work_.Write("loader.001", std::string(1000, 'q'));
    // The parts use different filler letters, so a wrong part or offset yields p, q or r instead
    // of the digits.
    work_.Write("loader.002", std::string(500, 'r') + "0123456789" + std::string(490, 'r'));

    CarrierArchive carrier;
    ASSERT_TRUE(carrier.Open(work_.In("loader.exe"))) << carrier.GetError();
    EXPECT_EQ(carrier.GetDataStart(), dataStart);
    ASSERT_TRUE(carrier.Extract("data", out_.Text())) << carrier.GetError();
    EXPECT_EQ(ReadAll(out_.In("data")), "0123456789");

    // The part number replaces an extension or is appended where there is none. It is padded to
    // three digits but not cut to three, so 1000 keeps four.
    EXPECT_EQ(CarrierArchive::PartName("/a/loader.exe", 2), "/a/loader.002");
    EXPECT_EQ(CarrierArchive::PartName("/a/setup", 12), "/a/setup.012");
    EXPECT_EQ(CarrierArchive::PartName("/a/setup", 1000), "/a/setup.1000");
}

TEST_F(CarrierArchiveTest, MarkerAcrossTwoScanBlocksIsFound) {
    // The first position puts the block boundary in the middle of the 8 marker bytes. The second
    // leaves the marker whole but has 4 bytes of the number field before the boundary and the
    // rest, with the digits of 40000, after it.
    for (const size_t at : {CarrierArchive::kBlockSize - 4, CarrierArchive::kBlockSize - 12}) {
        SCOPED_TRACE(at);
        std::string directory;
        PutLe32(directory, 0);
        PutLe32(directory, 1);
        PutLe32(directory, 0);
        PutLe32(directory, 3);
        directory += std::string("m") + '\0' + "abc";
        const std::string file = work_.Write("setup", Patched(Program(40000, at), at, directory));
        CarrierArchive carrier;
        ASSERT_TRUE(carrier.Open(file)) << carrier.GetError();
        ASSERT_TRUE(carrier.Extract("m", out_.Text())) << carrier.GetError();
        EXPECT_EQ(ReadAll(out_.In("m")), "abc");
        // The second round extracts the same name, and an existing file would be refused.
        std::filesystem::remove(out_.In("m"));
    }
}

TEST_F(CarrierArchiveTest, DamagedDirectoriesAreRefusedAndNothingIsWritten) {
    struct Case {
        const char* label;
        uint32_t count;
        uint32_t offset;
        uint32_t size;
        std::string name;  // with its NUL, or without one
        bool opens;        // the directory reads; the copy still fails
    };
    // The offset 0xFFFFFFF0 is chosen for overflow: the data starts at 400 + 8 + 8 + 2 = 418, and
    // a sum kept in 32 bits would wrap to 402, which lies inside the file. The range check has to
    // be done in a wider type.
    const Case cases[] = {
        {"count of 2,001", 2001, 0, 3, std::string("m") + '\0', false},
        {"count beyond the file", 1000, 0, 3, std::string("m") + '\0', false},
        {"entry past the end", 1, 0, 100000, std::string("m") + '\0', true},
        {"offset past the end", 1, 0xFFFFFFF0u, 3, std::string("m") + '\0', true},
        {"name without NUL", 1, 0, 3, std::string(300, 'n'), false},
        {"name with a slash", 1, 0, 3, std::string("../m") + '\0', false},
        {"empty name", 1, 0, 3, std::string(1, '\0'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string directory;
        PutLe32(directory, 0);
        PutLe32(directory, c.count);
        PutLe32(directory, c.offset);
        PutLe32(directory, c.size);
        // The three data bytes follow the name directly. In the case without a NUL, the name
        // therefore runs on through them to the end of the file.
        directory += c.name + "abc";
        const std::string file = work_.Write("setup", Patched(Program(400), 40, directory));
        CarrierArchive carrier;
        EXPECT_EQ(carrier.Open(file), c.opens) << carrier.GetError();
        if (c.opens) {
            EXPECT_FALSE(carrier.Extract("m", out_.Text()));
        }
        // Both kinds of refusal, in Open and in Extract, must leave a reason behind.
        EXPECT_FALSE(carrier.GetError().empty());
        EXPECT_TRUE(OutIsEmpty());
    }
}

// Two members of one name: extracting the second by name would copy the
// first, so the carrier is refused whole.
TEST_F(CarrierArchiveTest, TwoMembersOfOneNameAreRefused) {
    // The second spelling differs only in case. Since Extract ignores case, "m" and "M" are one
    // name to it and count as duplicates.
    for (const char* second : {"m", "M"}) {
        SCOPED_TRACE(second);
        std::string directory;
        PutLe32(directory, 0);
        PutLe32(directory, 2);
        PutLe32(directory, 0);
        PutLe32(directory, 3);
        directory += std::string("m") + '\0';
        // Offset 3 and size 3 give the second member "def", so the directory is sound apart from
        // the repeated name.
        PutLe32(directory, 3);
        PutLe32(directory, 3);
        directory += std::string(second) + '\0' + "abcdef";
        const std::string file = work_.Write("setup", Patched(Program(400), 40, directory));
        CarrierArchive carrier;
        EXPECT_FALSE(carrier.Open(file));
        EXPECT_NE(carrier.GetError().find("two members named"), std::string::npos) << carrier.GetError();
        EXPECT_TRUE(carrier.GetEntries().empty());
        EXPECT_FALSE(carrier.Extract(second, out_.Text()));
        EXPECT_TRUE(OutIsEmpty());
    }
}

// Leading blanks and a plus sign are accepted, and reading stops at the first character that is no
// digit. Text without digits gives 0, while a negative or too large number gives -1, so callers
// can tell an unfilled field from a bad one. Fourteen nines would fit both the field and int64_t,
// yet count as too large.
TEST(CarrierArchiveNumberTest, PatchNumbersReadAsTheFieldHoldsThem) {
    const std::pair<const char*, int64_t> cases[] = {
        {"   1234", 1234}, {"+12", 12}, {"-5", -1}, {"patch", 0}, {"", 0}, {"99999999999999", -1}, {"12ab", 12},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(CarrierArchive::ParseNumber(text), value) << text;
}

}  // namespace
