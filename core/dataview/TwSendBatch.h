// The messages to participants' calendars that one change of a calendar
// makes, collected while the change is made and handed to their send
// protocols once it is written, to go out once it is stored.
//
// Why a batch: every data view that has a calendar open hears each change of
// it, and each would distribute it, so one change would reach a participant
// once per open view. And a send must not run inside the change notice: a
// peer or a local delivery may take as long as it likes, or write into a
// calendar itself, while the levels of the changed container wait. So the
// writer (the rights filter, the occurrence container) opens a batch on its
// thread around each write; the listeners queue what they would send; a
// message for the same calendar, container and item replaces the one queued
// before it (the later one carries the item as it is now), so every view
// that queues the same change queues it once; and when the outermost batch
// of the thread ends, after the write has returned, each message goes to
// its send protocol.
//
// A change and its deliveries are stored together, or neither is. Under a
// commit scope (the writes of a waiting peer or client share commits) the
// outermost batch holds the commit groups its writes join until it has
// handed its messages over, and a protocol keeps what it must on disk
// before it returns; each message then waits at the batch's gate
// (TwDeliveryGate), which opens once those groups are stored and closes
// when one failed. Without a scope each write is stored before it returns
// (and before a live query hears of it): the messages go as of a stored
// change. Either way a write of the batch that failed at once closes the
// gate: a refused change delivers nothing.
//
// Its cost is linear in the change: the messages of one item to its many
// participants share the item's values (never a copy per participant), a
// message replaced is found by its key, and a target that keeps what it is
// given keeps the shared values (XScheduleWriteContainer::WriteShared).
//
// A send that fails (no service, no target, an exception) is reported and
// skipped: the others still go, and the stored change stands.
//
// Threads: a batch belongs to the thread that opened it; nested batches on
// that thread join the outermost one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/binding/sequence.h"
#include "platform/binding/ustring.h"
#include "platform/tools/commit_scope.h"

class TwSendBatch {
public:
    struct Message {
        binding::UString url;        // the calendar, as its send protocol is to be given it
        binding::UString container;  // "Events" or "Tasks"
        uint16_t kind = 0;           // TwSendKind
        binding::UString uid;        // the item
        // The item's values (binding::PropertyValue records), shared by the
        // messages of one change; never null in a queued message.
        std::shared_ptr<const binding::Sequence> data;
    };

    // Opens a batch on this thread, or joins the one open already.
    TwSendBatch();
    // Ends the batch unless End did.
    ~TwSendBatch();
    TwSendBatch(const TwSendBatch&) = delete;
    TwSendBatch& operator=(const TwSendBatch&) = delete;

    // Ends the batch; the outermost one hands what was queued to the send
    // protocols, in the order queued, behind its gate. Later calls do
    // nothing.
    void End() noexcept;

    // Queues message in the batch open on this thread; false (nothing is
    // queued) when none is open.
    static bool Queue(Message message);
    static bool IsOpen();

    // Sends one message now, as of a change that is stored; false when it
    // was not delivered.
    static bool Send(const Message& message) noexcept;

private:
    bool ended_ = false;
    bool outermost_ = false;
    // The outermost batch's, this thread only: the messages in the order
    // queued (a replaced one left without data), and where each calendar,
    // container and item has its message.
    std::vector<Message> queued_;
    std::unordered_map<std::u16string, size_t> positions_;
    // The outermost batch's: the scope whose groups it holds (null without
    // one), and the thread's write failures when it opened.
    tools::CommitScope* scope_ = nullptr;
    uint64_t failuresAtOpen_ = 0;
};
