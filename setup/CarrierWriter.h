// Makes a carrier (CarrierArchive.h): a copy of the setup program with
// member files appended behind a directory, the directory's offset written
// into the program's patch field. With a part size the carrier is split
// into parts of that size (part 0 the program copy itself).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CarrierWriter {
public:
    struct Member {
        std::string name;  // stored name: a plain file name
        std::string file;  // where its bytes are read
    };

    // The patch field: the marker and fifteen characters for the number.
    static constexpr size_t kPatchDigits = 15;

    // Writes the carrier to output from program; partSize 0 writes one
    // part. The directory offset, or nothing with error set.
    static bool Write(const std::string& program, const std::vector<Member>& members, const std::string& output,
                      uint64_t partSize, uint64_t& directoryOffset, std::string& error);
};
