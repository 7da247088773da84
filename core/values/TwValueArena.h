// Room for the value lists that one object read makes (its participants,
// its rules, the days and dates inside each rule), so that they end up in
// one allocation together rather than one each.
//
// A run goes: Begin, the read (while the run is this thread's, each list
// that gets a block of slots takes its room from the arena's scratch
// block), Seal, Adopt for each list the object keeps, End. Seal picks the
// block the lists keep: the scratch block itself when they happen to fill
// it exactly, otherwise a new one of the exact size, into which Adopt copies
// each list that is still in the scratch block; the scratch block then
// serves the next run, so a run costs one allocation whatever its lists.
// A list the caller does not adopt stays where it is, which is correct,
// only larger: the scratch block then lives on with it and the next run
// takes a new one. A run that did not fit makes the next scratch block
// larger (up to 64 KiB).
//
// Seal may also leave room after the lists' for the texts of the same read
// (binding::UStringPool::SealInto), so that what the object keeps of both
// takes one allocation. Such a block is made with malloc and starts with a
// count that the texts share, as a text block's does.
//
// Every piece of room holds one reference on its block, so a block goes
// when its last list (or text) lets go of it, on whichever thread. An arena
// belongs to one thread; the lists it gave room to may cross threads freely.
#pragma once

#include <cstddef>
#include <cstdint>

class TwValueList;

class TwValueArena {
public:
    TwValueArena() noexcept = default;
    TwValueArena(const TwValueArena&) = delete;
    TwValueArena& operator=(const TwValueArena&) = delete;
    ~TwValueArena();

    // Makes this arena the one of the thread's run (lists take room from it)
    // until End; the arena that was current before comes back then.
    void Begin() noexcept;
    // textBytes: room after the lists' in the sealed block (GetTextRoom).
    void Seal(size_t textBytes = 0) noexcept;
    // The sealed block and its room for texts, as asked for at Seal; nulls
    // when the run made no such block.
    struct TextRoom {
        void* block = nullptr;
        char16_t* units = nullptr;
    };
    TextRoom GetTextRoom() const noexcept;
    // Copies list into the sealed block when its slots are in the scratch
    // block; its values are then copies (a list whose values someone points
    // to must not be adopted). Lists nested in its values come along.
    void Adopt(TwValueList& list);
    // Whether list's slots lie in the scratch block of this run.
    bool InScratch(const TwValueList& list) const noexcept;
    // True between Seal and End while lists are left in the scratch block.
    bool Adopting() const noexcept { return sealed_ != nullptr && !handedOver_ && live_ > 0; }
    void End() noexcept;

    // Keeps the thread's run from taking room while one lives (for values
    // made meanwhile that outlive the object, such as class definitions).
    class Pause {
    public:
        Pause() noexcept;
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        bool previous_;
    };

    // Pieces of room start and end on this many bytes.
    static constexpr size_t kGrain = 8;
    // Room for bytes from the run on this thread, aligned to the grain
    // (enough for an array, or a header with slots after it, of any type
    // that fills them), right after the piece before it; null when no run
    // is on or it has no room (the caller then allocates on its own). back
    // is set to what Give and BlockOf need: the room's distance from its
    // block, in grains, which the caller keeps with the room.
    static void* Take(size_t bytes, uint16_t& back) noexcept;
    // Gives back room that Take handed out; bytes and back as Take had them.
    static void Give(void* room, size_t bytes, uint16_t back) noexcept;
    // The block that holds room (for comparisons only).
    static const void* BlockOf(const void* room, uint16_t back) noexcept;

private:
    struct Block {
        // The arena's hold, if any, and one per piece of room (and per text
        // in its text room). Plain, changed through atomic_ref, as the count
        // of a text block is.
        uint32_t refs;
        uint32_t capacity;   // bytes of room for lists after the header
        uint32_t textBytes;  // room for texts after the lists'; not 0: made with malloc
    };
    static Block* NewBlock(size_t capacity, size_t textBytes = 0) noexcept;
    static void Release(Block* block) noexcept;
    static Block* OwnerOf(const void* room, uint16_t back) noexcept;
    void* TakeFrom(Block* block, size_t& used, size_t bytes, uint16_t& back) noexcept;

    Block* scratch_ = nullptr;  // held by the arena
    size_t used_ = 0;           // bytes of scratch_ handed out this run
    size_t live_ = 0;           // room the pieces still taken need
    bool gaveBack_ = false;     // a piece of scratch_ was given back this run
    size_t missed_ = 0;         // bytes this run found no room for
    Block* sealed_ = nullptr;   // held by the arena from Seal to End
    size_t sealedUsed_ = 0;
    bool sealing_ = false;      // Seal was called: room comes from sealed_ alone
    bool handedOver_ = false;   // the scratch block became the sealed one
    size_t wanted_ = 2048;      // bytes of the next scratch block
    TwValueArena* previous_ = nullptr;
    bool running_ = false;
};
