// One stream of a structured storage seen as a tools stream with its own
// position, format version and key. The storage's streams are already held
// whole in memory and written as one unit, so this is a thin layer over
// one: it adds the open mode (writable only with bit 2) and makes the end
// of the I/O report. A stream that failed is never stored in part: its
// storage stream is marked failed, so neither Commit nor the release of the
// last reference writes it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/tools/ref.h"
#include "platform/tools/storage.h"
#include "platform/tools/stream.h"

class TwStorageStream final : public tools::Stream {
public:
    // A null stream gives a stream whose every read and write fails (NotOpen).
    TwStorageStream(tools::Ref<tools::StorageStream> stream, uint32_t mode);
    // Completes the I/O; a failure here cannot be reported, so callers that
    // must know whether their data was stored call Close first.
    ~TwStorageStream() override;

    bool IsWritable() const { return (mode_ & tools::kStorageWrite) != 0; }
    // Cuts or extends the content; a rewrite starts with SetSize(0).
    bool SetSize(uint32_t size);
    // Writes the content to the storage now; false when this stream or the
    // storage failed (GetFailureText says why).
    bool Commit();
    // Commit, then lets go of the storage stream. The result is Commit's.
    bool Close();
    const std::string& GetFailureText() const { return failure_; }

protected:
    uint32_t GetData(uint32_t pos, void* buf, uint32_t n) override;
    uint32_t PutData(uint32_t pos, const void* buf, uint32_t n) override;
    uint32_t GetSize() override;
    bool FlushData() override { return Commit(); }
    bool CanSeekBeyondEnd() const override;

private:
    bool IsOpen() const { return stream_ && stream_->IsOpen(); }
    // Keeps the storage stream from storing what this stream failed to write.
    void PoisonOnWriteFailure();

    tools::Ref<tools::StorageStream> stream_;
    uint32_t mode_;
    std::string failure_;
};
