// The transport's door to its framer: each operation forwards to the
// framer's operation of the same name.
#pragma once

#include "rox/RoxFramer.h"

class RoxMessagePort {
public:
    explicit RoxMessagePort(RoxFramer& framer) : framer_(framer) {}
    virtual ~RoxMessagePort() = default;
    RoxMessagePort(const RoxMessagePort&) = delete;
    RoxMessagePort& operator=(const RoxMessagePort&) = delete;

    virtual int Send(const RoxMessage& message, bool block) { return framer_.Send(message, block); }
    virtual int Receive(RoxMessage& message) { return framer_.Receive(message); }
    virtual void EnterBlock() { framer_.EnterBlock(); }
    virtual void LeaveBlock() { framer_.LeaveBlock(); }
    virtual int Flush() { return framer_.Flush(); }

private:
    RoxFramer& framer_;
};
