/*
 * Lends a provider's send loop its thread; stopping sets the stop flag before waking the loop.
 */
#include "core/protocols/TwMailSenderThread.h"

#include "core/protocols/TwProtocolProvider.h"

TwMailSenderThread::~TwMailSenderThread() {
    Terminate();
    Join();
}

void TwMailSenderThread::Terminate() {
    osl::Thread::Terminate();
    provider_->WakeSender();
}

void TwMailSenderThread::Run() { provider_->RunSender(*this); }
