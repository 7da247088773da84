/*
 * Reads drain the read-ahead buffer first and refill it with one receive when it is empty. Writes
 * pass to the send queue once QueueSends has made one, and go straight to the socket until then.
 * Closing follows the same split, and the destructor hands the socket to the queue if there is
 * one.
 */
#include "rox/RoxSocketStream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Hosts by their numeric text: naming them would ask the resolver, which may stall.
std::string UrlOf(const osl::SocketAddress& address) {
    std::string host = address.GetHostName();
    if (address.Family() == AF_INET6) host = "[" + host + "]";
    return "rox://" + host + ":" + std::to_string(address.Port());
}

}  // namespace

RoxSocketStream::RoxSocketStream(osl::StreamSocket socket)
    : socket_(std::move(socket)), localUrl_(UrlOf(socket_.LocalAddress())), peerUrl_(UrlOf(socket_.PeerAddress())) {}

size_t RoxSocketStream::Read(void* buffer, size_t n, int silenceMs) {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < n) {
        if (readAt_ < readEnd_) {
            const size_t take = std::min(n - done, readEnd_ - readAt_);
            std::memcpy(out + done, readAhead_.data() + readAt_, take);
            readAt_ += take;
            done += take;
            continue;
        }
        // A large rest goes straight into the caller's buffer.
        if (n - done >= kReadAhead) {
            // The read-ahead is empty here, because the branch above drains it first. With 12
            // bytes held and n = 10000, those 12 are copied and the remaining 9988 are received
            // directly.
            holdsBytes_.store(false, std::memory_order_release);
            return done + socket_.Read(out + done, n - done, silenceMs);
        }
        const size_t got = socket_.ReadSome(readAhead_.data(), kReadAhead, silenceMs);
        // The end of the stream, a failure or silence returns the shorter count.
        if (got == 0) break;
        readAt_ = 0;
        readEnd_ = got;
    }
    holdsBytes_.store(readAt_ < readEnd_, std::memory_order_release);
    return done;
}
RoxSocketStream::~RoxSocketStream() {
    // What is still queued leaves after the stream.
    if (sendQueue_) sendQueue_->Detach(socket_.Release());
}

void RoxSocketStream::QueueSends(RoxSendQueue::Peer peer) {
    sendQueue_ = std::make_unique<RoxSendQueue>(socket_.Descriptor(), peerUrl_, peer);
}

size_t RoxSocketStream::Write(const void* buffer, size_t n) {
    return sendQueue_ ? sendQueue_->Write(buffer, n) : socket_.Write(buffer, n);
}

void RoxSocketStream::CloseObject() {
    if (sendQueue_) sendQueue_->Close();
    else socket_.Shutdown();
}
