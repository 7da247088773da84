// Told of changes to an environment: the running-options state of a view
// window listens to its environment. Every live environment's listeners hear
// of a change of a global setting that affects all views.
#pragma once

class TwEnvironmentListener {
public:
    // A change is about to be made.
    virtual void EnvironmentChanging() = 0;
    // A change has been made.
    virtual void EnvironmentChanged() = 0;

protected:
    ~TwEnvironmentListener() = default;
};
