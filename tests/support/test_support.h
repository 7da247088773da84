// What tests of every folder share: a scratch folder per test, an
// environment variable set for a test's lifetime, a gate and a count that
// threads of a test wait on (no sleeps), and a recorder of the diagnostics
// reported while a test runs. Standard library and the tools
// layer only, so any test can include it.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/tools/diagnostics.h"
#include "platform/tools/stream.h"

namespace test_support {

// A new empty folder with a unique name, prefix and six characters, in
// parent or else in the system's temp folder (TMPDIR, else /tmp); removed
// with everything in it when the object goes.
class TempFolder {
public:
    explicit TempFolder(std::string_view prefix = "tw-test", const std::filesystem::path& parent = {}) {
        std::error_code error;
        const std::filesystem::path where = parent.empty() ? std::filesystem::temp_directory_path(error) : parent;
        std::string pattern = (where / prefix).string() + "-XXXXXX";
        if (!error && ::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // False when the folder could not be made; tests assert it in SetUp.
    bool IsValid() const { return !path_.empty(); }
    const std::filesystem::path& Path() const { return path_; }
    std::string Text() const { return path_.string(); }
    // The path of name inside the folder.
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
    std::string In(std::string_view name) const { return (path_ / name).string(); }
    // Writes bytes to name inside the folder, replacing it; returns its path.
    std::string Write(std::string_view name, std::string_view bytes) const {
        const std::string file = In(name);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }
    std::string Write(std::string_view name, const std::vector<uint8_t>& bytes) const {
        return Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

private:
    std::filesystem::path path_;
};

// The bytes as hex pairs separated by blanks ("0A FF 01", or "0a ff 01").
inline std::string Hex(const std::vector<uint8_t>& bytes, bool upper = true) {
    const char* const kDigits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        if (!out.empty()) out += ' ';
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// Sets (or, for a null value, unsets) an environment variable while it
// lives; the earlier value comes back after.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = ::getenv(name)) old_ = old;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Opened once; every Wait returns once it is open.
class Gate {
public:
    void Open() {
        std::lock_guard<std::mutex> hold(lock_);
        open_ = true;
        wake_.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait(hold, [this] { return open_; });
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool open_ = false;  // guarded by lock_
};

// A count that threads raise and a test waits on.
class Count {
public:
    void Add() {
        std::lock_guard<std::mutex> hold(lock_);
        ++value_;
        wake_.notify_all();
    }
    void WaitFor(int n) {
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait(hold, [&] { return value_ >= n; });
    }
    int Get() {
        std::lock_guard<std::mutex> hold(lock_);
        return value_;
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    int value_ = 0;  // guarded by lock_
};

// Takes over the diagnostics sink while it lives and keeps every report as
// the line the default sink would write; the sink it replaced comes back
// when it goes. One recorder at a time.
class DiagnosticRecorder {
public:
    DiagnosticRecorder() {
        previous_ = tools::SetDiagnosticSink([this](tools::DiagnosticLevel level, std::string_view component,
                                                    std::string_view text) {
            std::lock_guard<std::mutex> hold(lock_);
            lines_.push_back(tools::FormatDiagnostic(level, component, text));
        });
    }
    ~DiagnosticRecorder() { tools::SetDiagnosticSink(std::move(previous_)); }
    DiagnosticRecorder(const DiagnosticRecorder&) = delete;
    DiagnosticRecorder& operator=(const DiagnosticRecorder&) = delete;

    // The lines reported so far, which are then forgotten.
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> hold(lock_);
        return std::exchange(lines_, {});
    }
    // Whether a line reported so far holds part.
    bool Holds(std::string_view part) {
        std::lock_guard<std::mutex> hold(lock_);
        for (const std::string& line : lines_) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }

private:
    tools::DiagnosticSink previous_;
    std::mutex lock_;
    std::vector<std::string> lines_;  // guarded by lock_
};

// A medium that keeps its bytes in a vector and shows no view, so every
// read and write goes through GetData and PutData.
class PlainMedium : public tools::Stream {
public:
    std::vector<uint8_t> data;

protected:
    uint32_t GetData(uint32_t pos, void* buf, uint32_t n) override {
        if (pos >= data.size()) return 0;
        const uint32_t c = std::min<uint32_t>(n, static_cast<uint32_t>(data.size()) - pos);
        std::memcpy(buf, data.data() + pos, c);
        return c;
    }
    uint32_t PutData(uint32_t pos, const void* buf, uint32_t n) override {
        if (data.size() < size_t{pos} + n) data.resize(size_t{pos} + n);
        std::memcpy(data.data() + pos, buf, n);
        return n;
    }
    uint32_t GetSize() override { return static_cast<uint32_t>(data.size()); }
    bool CanSeekBeyondEnd() const override { return true; }
};

// Bytes that look random and are the same for a seed: a stream of them
// fills its own overflow pages in a storage file.
inline std::string NoiseBytes(size_t n, uint32_t seed = 1) {
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
    return bytes;
}

// Fills with 0xFF the first overflow page of payload (a stream's bytes) in
// the closed storage file at path: of the pages whose bytes after their
// 4-byte next-page number are found in payload, the one found earliest.
// False when no page holds payload.
inline bool DamageOverflowPageOf(const std::filesystem::path& path, const std::string& payload) {
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    if (bytes.size() < 100) return false;
    const size_t page = (static_cast<uint8_t>(bytes[16]) << 8) | static_cast<uint8_t>(bytes[17]);
    if (page < 512) return false;
    size_t first = std::string::npos;
    size_t first_at = payload.size();
    for (size_t at = page; at + page <= bytes.size(); at += page) {
        const size_t in_payload = payload.find(bytes.substr(at + 4, 64));
        if (in_payload < first_at) {
            first_at = in_payload;
            first = at;
        }
    }
    if (first == std::string::npos) return false;
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(first), page, '\xFF');
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return true;
}

// Parses hex digits such as "00 03 61" into bytes; anything else between
// them is ignored.
inline std::vector<uint8_t> Bytes(std::string_view hex) {
    std::vector<uint8_t> out;
    int nibble = -1;
    for (char c : hex) {
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        if (v < 0) continue;
        if (nibble < 0) {
            nibble = v;
        } else {
            out.push_back(static_cast<uint8_t>(nibble * 16 + v));
            nibble = -1;
        }
    }
    return out;
}

}  // namespace test_support
