/*
 * Builds a carrier in the layout CarrierArchive reads. The program is loaded into memory, its
 * patch field is filled with the directory's offset, and the directory and the members' bytes are
 * appended; the result is then cut into parts. No output is opened until every member has been
 * read and the part size checked. The whole carrier is held in memory, with the members' data
 * gathered separately first.
 */
#include "setup/CarrierWriter.h"

#include "setup/CarrierArchive.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// Text of a field not yet filled. A program that already carries an offset no longer has it and is
// refused.
constexpr std::string_view kUnpatched = "patchpatchpatch";

bool ReadWhole(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

void PutLe32(std::string& out, uint32_t value) {
    // Low byte first, the inverse of Le32 in the reader: 10000 goes out as 10 27 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

}  // namespace

bool CarrierWriter::Write(const std::string& program, const std::vector<Member>& members, const std::string& output,
                          uint64_t partSize, uint64_t& directoryOffset, std::string& error) {
    std::string carrier;
    if (!ReadWhole(program, carrier)) {
        error = "cannot read " + program;
        return false;
    }
    const size_t marker = carrier.find(CarrierArchive::MarkerKey());
    if (marker == std::string::npos || carrier.compare(marker + 8, kUnpatched.size(), kUnpatched) != 0) {
        error = program + " has no unfilled patch field";
        return false;
    }
    if (members.size() > CarrierArchive::kMaxEntries) {
        error = "too many members";
        return false;
    }
    // The directory begins where the program ends. Filling the field replaces as many characters
    // as it writes, so this offset stays true.
    directoryOffset = carrier.size();
    char number[kPatchDigits + 1];
    // Padded on the left with blanks, which ParseNumber skips: 123456 becomes nine blanks and six
    // digits.
    std::snprintf(number, sizeof number, "%15llu", static_cast<unsigned long long>(directoryOffset));
    carrier.replace(marker + 8, kPatchDigits, number, kPatchDigits);

    std::string data;
    PutLe32(carrier, 0);
    PutLe32(carrier, static_cast<uint32_t>(members.size()));
    for (const Member& member : members) {
        std::string bytes;
        if (!ReadWhole(member.file, bytes)) {
            error = "cannot read " + member.file;
            return false;
        }
        // The limit counts the NUL, so a name has at most 254 bytes. The sum is checked so that
        // offsets and sizes fit their 32-bit fields.
        if (member.name.empty() || member.name.size() >= CarrierArchive::kMaxNameBytes ||
            member.name.find('/') != std::string::npos || member.name.find('\0') != std::string::npos ||
            data.size() + bytes.size() > UINT32_MAX) {
            error = "cannot store " + member.name;
            return false;
        }
        // The offset is the data gathered before this member: two members of 100 and 50 bytes get
        // 0 and 100.
        PutLe32(carrier, static_cast<uint32_t>(data.size()));
        PutLe32(carrier, static_cast<uint32_t>(bytes.size()));
        carrier += member.name;
        carrier.push_back('\0');
        data += bytes;
    }
    const uint64_t dataStart = carrier.size();
    carrier += data;
    if (partSize == 0) partSize = carrier.size();
    // The reader takes the directory from part 0 alone, so it must end there.
    if (partSize < dataStart) {
        error = "parts smaller than the program and its directory";
        return false;
    }
    for (uint64_t k = 0; k * partSize < carrier.size() || k == 0; ++k) {
        const std::string name = k == 0 ? output : CarrierArchive::PartName(output, static_cast<uint32_t>(k));
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        const size_t from = static_cast<size_t>(k * partSize);
        // The last part may be shorter: 2500 bytes in parts of 1000 give 1000, 1000 and 500.
        out.write(carrier.data() + from, static_cast<std::streamsize>(std::min<uint64_t>(partSize, carrier.size() - from)));
        // Closed before the test, so that an error in the final flush is seen too.
        out.close();
        if (!out) {
            error = "cannot write " + name;
            return false;
        }
    }
    // The program copy stays a program.
    if (::chmod(output.c_str(), 0755) != 0) {
        error = "cannot make " + output + " executable";
        return false;
    }
    return true;
}
