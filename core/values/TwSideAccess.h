// How the members of a side block are reached from its holder, a member of
// the instance: the block to write (made when missing), the block to read
// (a shared block of defaults when missing) and the block as it is (null
// when missing).
#pragma once

struct TwSideAccess {
    void* (*edit)(void* holder);
    const void* (*read)(const void* holder);
    const void* (*find)(const void* holder);
};
