#include "platform/gui/sound.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/gui/application.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/wave_file.h"

namespace gui {

struct Sound::State {
    std::string path;
    std::function<void()> onEnd;
    QPointer<QObject> player;  // a child of PlayerHome, while the play runs
    bool playing = false;
    bool detached = false;  // PlayFile's: the player keeps the state
};

namespace {

QObject* g_home = nullptr;  // GUI thread

// Stops a player for good and deletes it: no end is reported any more.
void Delete(QObject* player) {
    std::unique_ptr<QObject> gone(player);
    if (auto* sink = player->findChild<QAudioSink*>()) {
        QObject::disconnect(sink, nullptr, nullptr, nullptr);
        sink->stop();
    }
}

// The parent of every player. It is a child of the application, which is
// kept to the end of the process, so no static destroys a player; when the
// loop quits it deletes them all, while Qt's own statics still stand.
QObject* PlayerHome() {
    if (g_home == nullptr) {
        g_home = new QObject(qApp);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, g_home, [] {
            for (QObject* player : g_home->findChildren<QObject*>(Qt::FindDirectChildrenOnly)) Delete(player);
        });
    }
    return g_home;
}

// Ends the play: the player goes.
void Release(Sound::State& state) {
    state.playing = false;
    if (QObject* player = state.player.data()) {
        state.player = nullptr;
        Delete(player);
    }
}

// Ends the play at the next event (never inside the sink's own signal),
// beeping instead when it could not be heard, then runs the end handler.
void TellEnd(const std::weak_ptr<Sound::State>& weak, bool beep) {
    std::shared_ptr<Sound::State> held = weak.lock();
    if (!held) return;
    QTimer::singleShot(0, qApp, [state = std::move(held), beep] {
        if (!state->playing) return;
        Release(*state);
        if (beep) Application::Beep();
        const std::function<void()> handler = state->onEnd;
        if (handler) handler();
    });
}

// The file's samples, read afresh: it may have changed since it was set.
std::optional<WaveFile> ReadWave(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    std::string bytes(Sound::kMaxBytes + 1, '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    if (bytes.size() > Sound::kMaxBytes) return std::nullopt;
    return WaveFile::Parse(bytes);
}

QAudioFormat ToAudioFormat(const WaveFile& wave) {
    QAudioFormat format;
    format.setChannelCount(wave.GetChannelCount());
    format.setSampleRate(static_cast<int>(wave.GetSampleRate()));
    switch (wave.GetSampleFormat()) {
    case WaveFile::SampleFormat::kUInt8: format.setSampleFormat(QAudioFormat::UInt8); break;
    case WaveFile::SampleFormat::kInt16: format.setSampleFormat(QAudioFormat::Int16); break;
    case WaveFile::SampleFormat::kInt32: format.setSampleFormat(QAudioFormat::Int32); break;
    case WaveFile::SampleFormat::kFloat: format.setSampleFormat(QAudioFormat::Float); break;
    }
    return format;
}

// Starts the samples on the machine's device, under player; false when the
// device refuses them at once.
bool StartSink(const WaveFile& wave, const QAudioDevice& device, QObject* player,
               const std::weak_ptr<Sound::State>& weak) {
    auto* buffer = new QBuffer(player);
    buffer->setData(QByteArray(wave.GetSamples().data(), static_cast<qsizetype>(wave.GetSamples().size())));
    buffer->open(QIODevice::ReadOnly);
    auto* sink = new QAudioSink(device, ToAudioFormat(wave), player);
    // Idle: every sample went to the device.
    QObject::connect(sink, &QAudioSink::stateChanged, player, [weak, sink](QAudio::State now) {
        if (now == QAudio::IdleState) TellEnd(weak, false);
        if (now == QAudio::StoppedState && sink->error() != QAudio::NoError) TellEnd(weak, true);
    });
    sink->start(buffer);
    return sink->error() == QAudio::NoError;
}

uint32_t ReadLittle32(const unsigned char* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

}  // namespace

Sound::Sound() : state_(std::make_shared<State>()) {}

Sound::~Sound() {
    if (!state_->detached) Release(*state_);
}

bool Sound::IsWaveFile(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (static_cast<uint64_t>(info.st_size) > kMaxBytes || info.st_size < 12) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::array<char, 12> head{};
    const size_t got = std::fread(head.data(), 1, head.size(), file);
    std::fclose(file);
    return got == head.size() && std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(head.data() + 8, "WAVE", 4) == 0;
}

uint32_t Sound::GetPlayingTimeMs(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return kLongestPlayMs;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return kLongestPlayMs;
    // The chunks before the samples are small; a header further in is not looked for.
    std::array<unsigned char, 4096> head{};
    const size_t got = std::fread(head.data(), 1, head.size(), file);
    std::fclose(file);
    if (got < 12 || std::memcmp(head.data(), "RIFF", 4) != 0 || std::memcmp(head.data() + 8, "WAVE", 4) != 0) {
        return kLongestPlayMs;
    }
    uint32_t byteRate = 0;
    for (size_t at = 12; at + 8 <= got;) {
        const unsigned char* chunk = head.data() + at;
        const uint64_t size = ReadLittle32(chunk + 4);
        at += 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && at + 16 <= got) byteRate = ReadLittle32(chunk + 16);
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (byteRate == 0) return kLongestPlayMs;
            // A size beyond the file's end plays what is there.
            const auto fileSize = static_cast<uint64_t>(info.st_size);
            const uint64_t bytes = std::min<uint64_t>(size, fileSize > at ? fileSize - at : 0);
            return static_cast<uint32_t>(std::min<uint64_t>(bytes * 1000 / byteRate, kLongestPlayMs));
        }
        at += size + (size & 1);
    }
    return kLongestPlayMs;
}

bool Sound::SetFile(const std::string& path) {
    state_->path.clear();
    if (!IsWaveFile(path)) return false;
    state_->path = path;
    return true;
}

void Sound::SetEndHandler(std::function<void()> handler) {
    state_->onEnd = std::move(handler);
}

bool Sound::Play() {
    if (state_->path.empty() || !Application::CheckGuiThread("a sound")) return false;
    Release(*state_);
    state_->playing = true;
    const std::weak_ptr<State> weak = state_;
    // A file the reader refuses is accepted by SetFile's look at its head,
    // and beeps.
    const std::optional<WaveFile> wave = ReadWave(state_->path);
    auto* player = new QObject(PlayerHome());
    state_->player = player;
    const uint32_t life = std::min(GetPlayingTimeMs(state_->path) + kEndMarginMs, kLongestPlayMs);
    // The timer lives as long as the player, and so does the state it holds
    // (PlayFile's sound is gone by then).
    QTimer::singleShot(static_cast<int>(life), player, [state = state_] { TellEnd(state, false); });
    // Under the hooks the stand-in device decides; nothing reaches the machine's.
    if (test::IsEnabled()) {
        test::detail::LogSound(state_->path);
        const test::SoundDevice device = test::detail::GetSoundDevice();
        if (!wave || device == test::SoundDevice::kNone) {
            TellEnd(weak, true);
        } else if (device == test::SoundDevice::kEndsPlays) {
            TellEnd(weak, false);
        }
        return true;
    }
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (!wave || device.isNull() || !StartSink(*wave, device, player, weak)) TellEnd(weak, true);
    return true;
}

bool Sound::PlayFile(const std::string& path) {
    Sound sound;
    if (!sound.SetFile(path) || !sound.Play()) return false;
    sound.state_->detached = true;
    return true;
}

size_t Sound::GetLivePlayerCount() {
    return g_home == nullptr ? 0 : static_cast<size_t>(g_home->findChildren<QObject*>(Qt::FindDirectChildrenOnly).size());
}

}  // namespace gui
