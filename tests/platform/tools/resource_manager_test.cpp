/*
 * Checks a binary resource file format from both ends: records are built into bytes, and the bytes
 * are read back through the resource manager. Helpers make string records and read or patch
 * little-endian fields, so a test can damage one field of a good file and expect a refusal with a
 * matching reason. The later tests write such files into a temporary folder and open them by name
 * or path. The folder searched by name is process-wide state, which the fixture sets back after
 * each test.
 */
#include "platform/tools/resource_manager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kMenuType = 284;  // any type above 256 stands for a record with a body

// Two digits per byte, high half first, so 0x1F gives "1f". Serves the golden comparison and
// failure messages for bytes that may not print.
std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char* const kDigits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// An empty result means the builder refused, with the reason in why. That only marks the test as
// failed and still returns, because a fatal assertion cannot be used in a function that returns a
// value.
std::vector<uint8_t> Build(std::vector<tools::ResourceRecord> records) {
    std::string why;
    auto bytes = tools::BuildResourceFile(std::move(records), why);
    EXPECT_FALSE(bytes.empty()) << why;
    return bytes;
}

// Does not check the text: bad UTF-8 or an overlong string passes through here and is refused by
// BuildResourceFile, which the refusal cases rely on.
tools::ResourceRecord Str(uint16_t id, std::string_view text) {
    return {tools::kResourceTypeString, id, tools::MakeStringResourceBody(text)};
}

// Overwrites four bytes in place, lowest first; b must already reach at + 4, as nothing is grown.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Reads from the highest byte down, so each shift makes room for the next lower one: 1c 00 00 00
// gives 28.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | b[at + i];
    return v;
}

// Byte offset of index entry i and of its fields.
constexpr size_t Entry(size_t i) {
    // With a 16-byte header and 12-byte entries, entry 2 starts at 16 + 2 * 12 = 40. Within an
    // entry the type is at +0, the id at +2, the body offset at +4 and the size at +8.
    return tools::ResourceManager::kHeaderSize + i * tools::ResourceManager::kIndexEntrySize;
}

TEST(ResourceManager, GoldenBytesOfOneString) {
    // header: magic, version 1, 0, count 1, file size 31; index: type 1, id
    // 0x1234, offset 28, size 3; body "Hi" NUL.
    EXPECT_EQ(Hex(Build({Str(0x1234, "Hi")})),
              "54575253" "0100" "0000" "01000000" "1f000000"
              "0100" "3412" "1c000000" "03000000"
              "486900");
    // The second body starts on a 4-byte boundary: offsets 40 and 44.
    const auto two = Build({Str(1, "a"), Str(2, "b")});
    // Two entries end at 16 + 2 * 12 = 40, where "a" and its NUL take two bytes. The next body is
    // moved from 42 to 44, and the file ends at 46 with no padding after the last body.
    EXPECT_EQ(Get32(two, Entry(0) + 4), 40u);
    EXPECT_EQ(Get32(two, Entry(1) + 4), 44u);
    EXPECT_EQ(two.size(), 46u);
}

TEST(ResourceManager, RoundTripOfStringsAndOtherRecords) {
    const std::string longest(tools::ResourceLimits::kMaxStringBytes, 'x');
    const std::vector<uint8_t> menu = {1, 0, 2, 0, 0xFF};
    // The records are given out of order on purpose. The reader refuses an unsorted index, so the
    // builder has to sort by type and id.
    auto bytes = Build({
        Str(1202, "Add to my web calendar"),
        {kMenuType, 1200, menu},
        Str(1200, "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x93\x85"),
        Str(7, ""),
        Str(65535, longest),
        {kMenuType, 1, {}},
    });
    std::string error;
    auto m = tools::ResourceManager::FromBytes(bytes, "/x/tw517.res", 1023, &error);
    ASSERT_NE(m, nullptr) << error;
    EXPECT_EQ(m->GetCount(), 6u);
    EXPECT_EQ(m->GetFileName(), "/x/tw517.res");
    EXPECT_EQ(m->GetLanguage(), 1023);

    EXPECT_EQ(m->LoadString(1202), "Add to my web calendar");
    EXPECT_EQ(m->LoadString(1200), "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x93\x85");
    EXPECT_EQ(m->LoadString(65535), longest);
    // LoadString returns "" for an empty string and for a missing one; only IsAvailable or Find
    // tells them apart.
    EXPECT_TRUE(m->IsAvailable(tools::kResourceTypeString, 7));
    EXPECT_EQ(m->LoadString(7), "");

    // Same id, other type: each is its own record.
    const auto body = m->Find(kMenuType, 1200);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(std::vector<uint8_t>(body->begin(), body->end()), menu);
    const auto empty = m->Find(kMenuType, 1);
    // A record with an empty body is still found: the optional has a value and the body in it has
    // no bytes.
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());

    // Missing records.
    EXPECT_EQ(m->LoadString(1201), "");
    // Id 1 exists only as a menu record, and LoadString looks among strings alone.
    EXPECT_EQ(m->LoadString(1), "");
    EXPECT_FALSE(m->IsAvailable(kMenuType, 1202));
    EXPECT_FALSE(m->Find(tools::kResourceTypeString, 0).has_value());
    EXPECT_FALSE(m->Find(0xFFFF, 0xFFFF).has_value());
}

TEST(ResourceManager, BuildRefusesWhatTheReaderWouldRefuse) {
    // The duplicate case puts id 6 between the two records with id 5, so comparing neighbours in
    // the order given would miss it.
    const struct {
        const char* name;
        std::vector<tools::ResourceRecord> records;
        const char* why;
    } kCases[] = {
        {"duplicate", {Str(5, "a"), Str(6, "b"), Str(5, "c")}, "defined twice"},
        {"reserved type", {{tools::kResourceTypeNotGiven, 1, {0}}}, "reserved"},
        {"string without NUL", {{tools::kResourceTypeString, 1, {'a'}}}, "NUL"},
        {"string with bad UTF-8", {Str(1, "\xC3")}, "UTF-8"},
        {"string too long", {Str(1, std::string(tools::ResourceLimits::kMaxStringBytes + 1, 'x'))}, "longer"},
        {"record too large",
         {{kMenuType, 1, std::vector<uint8_t>(tools::ResourceLimits::kMaxRecordSize + 1)}},
         "16 MiB"},
    };
    for (const auto& c : kCases) {
        std::string why;
        EXPECT_TRUE(tools::BuildResourceFile(c.records, why).empty()) << c.name;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
    }
}

TEST(ResourceManager, DamagedFilesAreRefusedWithAReason) {
    // Two strings (ids 10, 20) and a menu: entries 0, 1 and 2.
    const std::vector<uint8_t> good =
        Build({Str(10, "ten"), Str(20, "twenty"), {kMenuType, 3, {1, 2, 3, 4}}});
    // As a body offset this is the first position past the data, so a body of nonzero size cannot
    // start there.
    const uint32_t size = static_cast<uint32_t>(good.size());
    using Mutate = std::function<void(std::vector<uint8_t>&)>;
    // Each case breaks one rule of a valid file. The wrapping one adds 0xFFFFFFF0 and 0x20, which
    // is 0x10 in 32 bits, so a check on a 32-bit sum would let it pass. A size of 5 runs one byte
    // past the end, as the last body has four. A count of 1000 is within the limit but needs 16 +
    // 12000 bytes. Turning id 20 into 10 repeats its neighbour, and 5 falls below it.
    const struct {
        const char* name;
        Mutate mutate;
        const char* why;
    } kCases[] = {
        {"empty", [](auto& b) { b.clear(); }, "shorter than its header"},
        {"cut inside the header", [](auto& b) { b.resize(10); }, "shorter than its header"},
        {"truncated", [](auto& b) { b.pop_back(); }, "truncated"},
        {"extended", [](auto& b) { b.push_back(0); }, "truncated or extended"},
        {"bad magic", [](auto& b) { b[0] = 'X'; }, "bad magic"},
        {"newer version", [](auto& b) { Put16(b, 4, 2); }, "version 2"},
        {"reserved word set", [](auto& b) { Put16(b, 6, 1); }, "reserved header word"},
        {"huge count", [](auto& b) { Put32(b, 8, 0xFFFFFFFF); }, "above the limit"},
        {"index past end", [](auto& b) { Put32(b, 8, 1000); }, "index of 1000 records runs past the end"},
        {"offset past end", [size](auto& b) { Put32(b, Entry(2) + 4, size); }, "outside the data"},
        {"size past end", [](auto& b) { Put32(b, Entry(2) + 8, 5); }, "outside the data"},
        {"offset and size wrap",
         [](auto& b) { Put32(b, Entry(2) + 4, 0xFFFFFFF0); Put32(b, Entry(2) + 8, 0x20); },
         "outside the data"},
        {"body inside the index",
         [](auto& b) { Put32(b, Entry(1) + 4, static_cast<uint32_t>(Entry(0))); },
         "outside the data"},
        {"oversized record",
         [](auto& b) { Put32(b, Entry(2) + 8, tools::ResourceLimits::kMaxRecordSize + 1); },
         "16 MiB"},
        {"duplicate id", [](auto& b) { Put16(b, Entry(1) + 2, 10); }, "duplicate"},
        {"out of order", [](auto& b) { Put16(b, Entry(1) + 2, 5); }, "out of order"},
        {"reserved type", [](auto& b) { Put16(b, Entry(2), 256); }, "reserved type 256"},
        {"string without NUL", [](auto& b) { b[Get32(b, Entry(0) + 4) + 3] = 'x'; }, "terminating NUL"},
        {"string with NUL inside", [](auto& b) { b[Get32(b, Entry(1) + 4) + 2] = 0; }, "holds a NUL"},
        {"string with bad UTF-8", [](auto& b) { b[Get32(b, Entry(1) + 4)] = 0xFF; }, "UTF-8"},
        {"string shortened to nothing", [](auto& b) { Put32(b, Entry(0) + 8, 0); }, "terminating NUL"},
    };
    for (const auto& c : kCases) {
        // A fresh copy for each case keeps one mutation from leaking into the next.
        std::vector<uint8_t> bytes = good;
        c.mutate(bytes);
        std::string error;
        EXPECT_EQ(tools::ResourceManager::FromBytes(bytes, "f.res", 0, &error), nullptr) << c.name;
        EXPECT_NE(error.find("f.res: damaged resource file"), std::string::npos) << c.name << ": " << error;
        // The reason must match too; otherwise a case could pass because some other check refused
        // the file first.
        EXPECT_NE(error.find(c.why), std::string::npos) << c.name << ": " << error;
    }
}

TEST(ResourceManager, EveryPrefixOfAFileIsRefused) {
    const std::vector<uint8_t> good = Build({Str(1, "one"), {kMenuType, 2, {9, 9}}});
    for (size_t n = 0; n < good.size(); ++n) {
        const std::vector<uint8_t> prefix(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(tools::ResourceManager::FromBytes(prefix, "p", 0), nullptr) << n;
    }
    // The whole file opens, so the refusals above are due to the missing bytes and not to a fault
    // in the records.
    EXPECT_NE(tools::ResourceManager::FromBytes(good, "p", 0), nullptr);
}

TEST(ResourceManager, CheckResourceTextAcceptsOnlyWellFormedUtf8) {
    // A null result means the text is acceptable; otherwise the result is non-null. F4 8F BF BF is
    // U+10FFFF, the last code point, and the bad list holds the sequence just after it.
    const std::string kGood[] = {"",         "plain",           "\xC3\xA9",
                                 "\xE2\x82\xAC", "\xF0\x9F\x93\x85", "\xF4\x8F\xBF\xBF",
                                 "tab\tand\nnewline"};
    for (const auto& text : kGood) EXPECT_EQ(tools::CheckResourceText(text), nullptr) << text;
    // The length passed with "a\0b" keeps its NUL; built from the literal alone, the string would
    // end after "a".
    const std::string kBad[] = {
        "\xC0\x80",          // overlong NUL
        "\xE0\x80\xAF",      // overlong slash
        "\xED\xA0\x80",      // surrogate
        "\xF4\x90\x80\x80",  // past U+10FFFF
        "\xF5\x80\x80\x80",  // no such lead byte
        "\x80",              // lone continuation
        "ab\xE2\x82",        // cut at the end
        "\xC3(",             // bad continuation
        std::string("a\0b", 3),
        std::string(tools::ResourceLimits::kMaxStringBytes + 1, 'x'),
    };
    for (const auto& text : kBad) {
        EXPECT_NE(tools::CheckResourceText(text), nullptr) << Hex({text.begin(), text.end()});
    }
}

class ResourceFiles : public ::testing::Test {
protected:
    // The folder set by a test would otherwise stay in force for the next one, and the default
    // folder test would depend on the order of the tests.
    void TearDown() override { tools::SetResourceFolder(""); }
    test_support::TempFolder folder_{"twres"};
};

TEST_F(ResourceFiles, DefaultFolderIsResBesideTheProgramsFolder) {
    // The link names the running executable. Two steps up and then "res" means that /b/bin/t looks
    // in /b/res.
    const auto program = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(tools::GetResourceFolder(), (program.parent_path().parent_path() / "res").string());
}

TEST_F(ResourceFiles, CreateFindsTheNamedFileInTheResourceFolder) {
    ASSERT_TRUE(folder_.IsValid());
    // Create is given the name without ".res" and adds it; the reported file name is the full path
    // written here.
    const std::string path = folder_.Write("lib42.res", Build({Str(3, "three")}));
    tools::SetResourceFolder(folder_.Text());
    std::string error;
    auto m = tools::ResourceManager::Create("lib42", 1023, &error);
    ASSERT_NE(m, nullptr) << error;
    EXPECT_EQ(m->GetFileName(), path);
    EXPECT_EQ(m->LoadString(3), "three");

    EXPECT_EQ(tools::ResourceManager::Create("lib43", 1023, &error), nullptr);
    EXPECT_NE(error.find(folder_.In("lib43.res")), std::string::npos) << error;

    // lib42.res still exists in the temporary folder, but a relative folder is refused as such.
    tools::SetResourceFolder("relative/res");
    EXPECT_EQ(tools::ResourceManager::Create("lib42", 1023, &error), nullptr);
    EXPECT_NE(error.find("not absolute"), std::string::npos) << error;
}

TEST_F(ResourceFiles, NamesThatAreNotPlainFileNamesAreRefused) {
    // This file lies one level above the resource folder, so "../x" would reach a real file. Its
    // refusal must come from the name and not from a failed open.
    folder_.Write("x.res", Build({Str(1, "x")}));
    fs::create_directories(folder_.In("sub"));
    folder_.Write("sub/x.res", Build({Str(1, "x")}));
    tools::SetResourceFolder(folder_.In("sub"));
    // The explicit length keeps the NUL inside the name, and 300 letters exceed the 255 bytes
    // Linux file systems commonly allow for a name.
    const std::string kRefused[] = {"", "../x", "sub/x", "..", std::string("x\0y", 3), std::string(300, 'a')};
    for (const auto& name : kRefused) {
        std::string error;
        EXPECT_EQ(tools::ResourceManager::Create(name, 0, &error), nullptr) << name;
        EXPECT_NE(error.find("not a plain file name"), std::string::npos) << error;
    }
    // A plain name still works with the same folder, so the refusals were not caused by the folder
    // setting.
    EXPECT_NE(tools::ResourceManager::Create("x", 0), nullptr);
}

TEST_F(ResourceFiles, OpenRefusesFoldersAndOversizedFiles) {
    std::string error;
    fs::create_directories(folder_.In("dir.res"));
    EXPECT_EQ(tools::ResourceManager::Open(folder_.In("dir.res"), 0, &error), nullptr);
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;

    // A sparse file just past the limit; the size is refused before reading.
    const std::string big = folder_.In("big.res");
    const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // Extending by ftruncate sets the size without writing 64 MiB of data; one byte over the limit
    // is enough.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(tools::ResourceLimits::kMaxFileSize) + 1), 0);
    ::close(fd);
    EXPECT_EQ(tools::ResourceManager::Open(big, 0, &error), nullptr);
    EXPECT_NE(error.find("64 MiB"), std::string::npos) << error;

    // These four bytes are the correct magic, but the file ends before the rest of the 16-byte
    // header.
    const std::string damaged = folder_.Write("damaged.res", {'T', 'W', 'R', 'S'});
    EXPECT_EQ(tools::ResourceManager::Open(damaged, 0, &error), nullptr);
    EXPECT_NE(error.find(damaged + ": damaged resource file"), std::string::npos) << error;
}

TEST(ResourceManager, KeywordsNameTheirTypes) {
    // Keywords match exactly, including case, and an unknown one gives no value instead of a
    // default type.
    EXPECT_EQ(tools::FindResourceType("string"), tools::kResourceTypeString);
    EXPECT_EQ(tools::FindResourceType("String"), std::nullopt);
    EXPECT_EQ(tools::FindResourceType(""), std::nullopt);
}

}  // namespace
