// Texts made together, such as the texts of one object read from a stream,
// sharing one counted block: each text is a slice of the block (its own NUL
// after it) and holds one reference, so a copy of a text, or the text alone
// after its object is gone, keeps the block as any shared text does.
//
// A run goes: Begin, any number of Build, then Seal and Adopt for each text
// that stays, then End. Texts a share table hands out (see Build) are no
// slices of the run's blocks. Build writes into a scratch block; a text it has no
// room for gets a block of its own, and the next run a larger scratch block
// (up to 16Ki units), so a pool soon fits the runs it serves. Seal copies what was written into one block of the exact size, and Adopt
// moves a text over to it, so the texts that stay cost one allocation and the
// scratch block serves the next run once no text refers to it any more. A
// text that is not adopted keeps the scratch block alive instead, which is
// correct, only larger. A pool belongs to one thread; its texts, like all
// texts, may cross threads freely.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/binding/ustring.h"
#include "platform/binding/ustring_share_table.h"

namespace binding {

class UStringPool {
public:
    UStringPool() noexcept = default;
    UStringPool(const UStringPool&) = delete;
    UStringPool& operator=(const UStringPool&) = delete;
    ~UStringPool();

    void Begin() noexcept;

    // As UString::Build; the text is a slice of the scratch block when it is
    // longer than the inline limit and fits, otherwise made as Build makes it.
    // With a share table, a text the table has met before is the table's
    // shared text instead, and its units give their room back.
    template <class Fill>
    UString Build(size_t capacity, Fill&& fill, UStringShareTable* share = nullptr) {
        char16_t* out = Room(capacity);
        if (out == nullptr) return UString::Build(capacity, fill);
        const size_t length = fill(out);
        UString shared;
        if (share != nullptr && share->Find(std::u16string_view(out, length), shared)) return shared;
        return Take(out, length);
    }

    // Copies the texts of the run into a block of their exact size. Without
    // memory for it nothing changes, and Adopt then does nothing.
    void Seal() noexcept;
    // The units Seal would copy; 0 when it would make no block.
    size_t SealUnits() const noexcept;
    // As Seal, but into room of a block the caller made, so that the texts
    // share it with what the caller keeps there: block starts with a 32-bit
    // count that both sides change atomically, and whichever lets go of it
    // last frees it with std::free. units is room for SealUnits() units
    // within the block's first 64Ki units. False, with nothing changed, when
    // there is nothing to seal or the room lies out of reach.
    bool SealInto(void* block, char16_t* units) noexcept;
    // Moves text, when it is a slice of the run's scratch block, to the
    // sealed block. The text stays equal; only its storage changes, so the
    // caller must own it (no other thread may read this UString object).
    void Adopt(UString& text) noexcept;
    // Ends the run: drops the pool's hold on the sealed block and keeps the
    // scratch block for the next run when no text refers to it any more.
    void End() noexcept;
    // True while texts sealed in this run are still to be adopted.
    bool Adopting() const { return sealed_ != nullptr && moved_ < live_; }

private:
    static uint32_t Refs(UString::Block* block) noexcept;
    // Texts that still refer to the scratch block: those handed out and the
    // copies made of them, less those dropped.
    size_t LiveTexts() const noexcept;
    // Room for capacity units and a NUL in the scratch block, or null.
    char16_t* Room(size_t capacity);
    // The text of length units written at out.
    UString Take(char16_t* out, size_t length);

    UString::Block* scratch_ = nullptr;  // one reference held by the pool
    size_t capacity_ = 0;                // units of scratch_
    size_t used_ = 0;
    size_t missed_ = 0;  // units of this run's texts that found no room
    // Units of the next scratch block: at first enough for the texts of a
    // typical item; a run that needs more raises it.
    size_t wanted_ = 512;
    UString::Block* sealed_ = nullptr;
    uint16_t sealedOffset_ = 0;  // units of sealed_ before the run's texts

    // A run takes one large credit of references on the scratch block at its
    // first text and hands them to its texts without touching the count;
    // the sealed block starts with one for each text it may adopt. End
    // settles both in one step each.
    static constexpr uint32_t kCredit = 1u << 30;
    bool credited_ = false;
    size_t handed_ = 0;  // texts made in the scratch block this run
    size_t live_ = 0;    // of those and their copies, the ones left at Seal
    size_t moved_ = 0;   // texts adopted
};

}  // namespace binding
