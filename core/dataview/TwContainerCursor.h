// One cursor of a container query. The plain form walks a list of objects
// taken when the query ran, so an object handed out may then be removed (or
// the container changed) without disturbing the walk. A cursor never owns
// its objects: they stay valid until their container purges or deletes them.
// Levels that filter or compute may derive and replace HasNext and Next.
#pragma once

#include <cstddef>
#include <vector>

class TwObject;

class TwContainerCursor {
public:
    TwContainerCursor() = default;
    explicit TwContainerCursor(std::vector<TwObject*> objects) : objects_(std::move(objects)) {}
    TwContainerCursor(const TwContainerCursor&) = delete;
    TwContainerCursor& operator=(const TwContainerCursor&) = delete;
    virtual ~TwContainerCursor();

    virtual bool HasNext();
    // The current object, advancing first; null once the cursor is exhausted.
    virtual TwObject* Next();

private:
    std::vector<TwObject*> objects_;  // not owned
    size_t next_ = 0;
};
