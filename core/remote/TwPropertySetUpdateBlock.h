// An update list in one run of bytes, the form in which query results,
// live-query updates and writes cross: one value on the wire instead of an
// any per member of every entry. The bytes' layout and the reader and
// writer are in TwScheduleRoxTypes.h.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct TwPropertySetUpdateBlock {
    std::vector<uint8_t> bytes;
    // The list the bytes were written from, when it was handed over: it goes
    // with the block, so a served answer's list is freed after the answer
    // has left, not while the caller waits. Never sent.
    std::shared_ptr<const void> source;
};
