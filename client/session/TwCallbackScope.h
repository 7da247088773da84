// Marks the GUI thread as inside a callback (a data view's notice, a mail
// read's completion): what is met there may not run a modal loop, since the
// loop would deliver other events inside the callback. Code that would ask
// or tell the user posts the question instead while a scope is open.
#pragma once

class TwCallbackScope {
public:
    TwCallbackScope();
    ~TwCallbackScope();
    TwCallbackScope(const TwCallbackScope&) = delete;
    TwCallbackScope& operator=(const TwCallbackScope&) = delete;

    // True while a scope is open on this thread.
    static bool IsOpen();
};
