// Reads and writes go through the storage stream's own position: it is
// moved to this stream's position before each transfer. End-of-data on the
// storage stream is cleared again (this stream keeps its own), so reading
// past the end never blocks a later write or commit.
#include "core/dataview/TwStorageStream.h"

namespace {

bool IsWriteError(tools::StreamError e) {
    return e == tools::StreamError::WriteFailed || e == tools::StreamError::SeekFailed ||
           e == tools::StreamError::NotOpen;
}

}  // namespace

TwStorageStream::TwStorageStream(tools::Ref<tools::StorageStream> stream, uint32_t mode)
    : stream_(std::move(stream)), mode_(mode) {}

TwStorageStream::~TwStorageStream() {
    if (!IsOpen()) return;
    if (IsWriteError(GetError())) {
        // Dropped here, so the storage stream's release does not try again.
        stream_->SetError(tools::StreamError::WriteFailed);
        stream_->Close();
        return;
    }
    if (IsWritable()) stream_->Commit();
}

void TwStorageStream::PoisonOnWriteFailure() {
    if (stream_ && IsWriteError(GetError())) stream_->SetError(tools::StreamError::WriteFailed);
}

uint32_t TwStorageStream::GetSize() { return IsOpen() ? stream_->GetSize() : 0; }

bool TwStorageStream::CanSeekBeyondEnd() const { return IsOpen() && IsWritable() && stream_->IsWritable(); }

uint32_t TwStorageStream::GetData(uint32_t pos, void* buf, uint32_t n) {
    if (!IsOpen()) {
        SetError(tools::StreamError::NotOpen);
        return 0;
    }
    if (pos >= stream_->GetSize()) return 0;
    stream_->Seek(pos);
    const uint32_t got = stream_->ReadBytes(buf, n);
    if (stream_->GetError() == tools::StreamError::EndOfData) {
        stream_->ResetError();
    } else if (!stream_->Good()) {
        SetError(stream_->GetError());
    }
    return got;
}

uint32_t TwStorageStream::PutData(uint32_t pos, const void* buf, uint32_t n) {
    if (!IsOpen()) {
        SetError(tools::StreamError::NotOpen);
        return 0;
    }
    if (!IsWritable()) return 0;
    stream_->Seek(pos);
    const uint32_t put = stream_->WriteBytes(buf, n);
    // A short write leaves the storage stream failed, so it is never stored.
    if (put < n) stream_->SetError(tools::StreamError::WriteFailed);
    return put;
}

bool TwStorageStream::SetSize(uint32_t size) {
    if (!IsOpen()) {
        SetError(tools::StreamError::NotOpen);
        return false;
    }
    if (!IsWritable() || !stream_->SetSize(size)) {
        SetError(tools::StreamError::WriteFailed);
        PoisonOnWriteFailure();
        return false;
    }
    return true;
}

bool TwStorageStream::Commit() {
    if (!IsOpen()) {
        SetError(tools::StreamError::NotOpen);
        failure_ = "the stream is not open";
        return false;
    }
    if (IsWriteError(GetError())) {
        PoisonOnWriteFailure();
        failure_ = "the stream had an error before it was written";
        return false;
    }
    if (!IsWritable()) {
        failure_.clear();
        return true;
    }
    if (!stream_->Commit()) {
        failure_ = stream_->GetFailureText();
        SetError(tools::StreamError::WriteFailed);
        return false;
    }
    failure_.clear();
    return true;
}

bool TwStorageStream::Close() {
    if (!stream_) {
        failure_ = "the stream is not open";
        return false;
    }
    const bool ok = Commit();
    if (IsOpen()) {
        // After a failure the content is dropped rather than tried again
        // later by the storage stream's own release.
        if (!ok) stream_->SetError(tools::StreamError::WriteFailed);
        stream_->Close();
    }
    stream_.Clear();
    return ok;
}
