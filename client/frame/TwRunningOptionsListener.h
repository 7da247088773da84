// Told when the running options of a window are about to be saved, about to
// change and have changed. Views, the frame set and browsers embed one; it
// registers with a state at construction and leaves it at destruction.
#pragma once

class TwRunningOptionsState;

class TwRunningOptionsListener {
public:
    // Registers with state; null registers nowhere.
    explicit TwRunningOptionsListener(TwRunningOptionsState* state);
    virtual ~TwRunningOptionsListener();
    TwRunningOptionsListener(const TwRunningOptionsListener&) = delete;
    TwRunningOptionsListener& operator=(const TwRunningOptionsListener&) = delete;

    // The running options are about to be written back.
    virtual void OptionsCommitting() {}
    virtual void OptionsChanging() {}
    virtual void OptionsChanged() {}

    // Null once the state has gone.
    TwRunningOptionsState* GetRunningOptionsState() const { return state_; }

private:
    friend class TwRunningOptionsState;
    TwRunningOptionsState* state_;  // not owned; cleared by a state that goes first
};
