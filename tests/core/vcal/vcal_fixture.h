// The fixture files of the exchange tests: files shaped as other address
// books and calendars write them, kept byte for byte under data/.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace vcaltest {

// The bytes of data/name; empty when it cannot be read.
inline std::string Fixture(std::string_view name) {
    std::ifstream in(std::string(TW_TEST_DATA_DIR) + "/data/" + std::string(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vcaltest
