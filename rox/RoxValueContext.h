// What a connection lends the value codecs: the translation of the data
// word of a context id (and of thread origins) between this process's
// numbering and the peer's. Without a context words travel unchanged.
#pragma once

#include <cstdint>

class RoxValueContext {
public:
    virtual ~RoxValueContext() = default;
    // A local word as the peer knows it.
    virtual uint32_t ExportWord(uint32_t word) = 0;
    // A word from the peer as this process knows it.
    virtual uint32_t ImportWord(uint32_t word) = 0;
};
