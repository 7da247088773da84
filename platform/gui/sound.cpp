#include "platform/gui/sound.h"

#include <QApplication>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "platform/gui/application.h"
#include "platform/gui/test_hooks.h"

namespace gui {

struct Sound::State {
    std::string path;
    std::function<void()> onEnd;
    QPointer<QSoundEffect> effect;  // a child of EffectHome, while the play runs
    bool playing = false;
    bool endWhenLoaded = false;  // the hooks' stand-in device plays it at once
    bool detached = false;       // PlayFile's: the effect keeps the state
};

namespace {

QObject* g_home = nullptr;  // GUI thread

// Stops an effect for good: no end is reported any more.
QSoundEffect* Silence(QSoundEffect* effect) {
    QObject::disconnect(effect, nullptr, nullptr, nullptr);
    effect->stop();
    return effect;
}

// Deletes an effect whose play ended. One whose file is still loading goes
// once the load is over: Qt's loader leaves its decoder behind when a
// sample is let go halfway.
void Delete(QSoundEffect* effect) {
    if (Silence(effect)->status() != QSoundEffect::Loading) {
        std::unique_ptr<QSoundEffect> gone(effect);
        return;
    }
    QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
        if (effect->status() != QSoundEffect::Loading) effect->deleteLater();
    });
}

// The parent of every effect. It is a child of the application, which is
// kept to the end of the process, so no static destroys an effect; when the
// loop quits it deletes them all, while Qt's own statics still stand.
QObject* EffectHome() {
    if (g_home == nullptr) {
        g_home = new QObject(qApp);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, g_home, [] {
            for (QSoundEffect* effect : g_home->findChildren<QSoundEffect*>(Qt::FindDirectChildrenOnly)) {
                std::unique_ptr<QSoundEffect> gone(Silence(effect));
            }
        });
    }
    return g_home;
}

// Ends the play: the effect goes.
void Release(Sound::State& state) {
    state.playing = false;
    if (QSoundEffect* effect = state.effect.data()) {
        state.effect = nullptr;
        Delete(effect);
    }
}

// Ends the play at the next event (never inside the effect's own signal),
// beeping instead when it could not be heard, then runs the end handler.
void TellEnd(const std::weak_ptr<Sound::State>& weak, bool beep) {
    QTimer::singleShot(0, qApp, [weak, beep] {
        const std::shared_ptr<Sound::State> state = weak.lock();
        if (!state || !state->playing) return;
        Release(*state);
        if (beep) Application::Beep();
        const std::function<void()> handler = state->onEnd;
        if (handler) handler();
    });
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
    // Under the hooks the stand-in device decides; nothing reaches the machine's.
    const bool standIn = test::IsEnabled();
    bool heard = true;
    state_->endWhenLoaded = false;
    if (standIn) {
        test::detail::LogSound(state_->path);
        const test::SoundDevice device = test::detail::GetSoundDevice();
        heard = device != test::SoundDevice::kNone;
        state_->endWhenLoaded = device == test::SoundDevice::kEndsPlays;
    } else {
        heard = !QMediaDevices::defaultAudioOutput().isNull();
    }
    state_->playing = true;
    const std::weak_ptr<State> weak = state_;
    auto* effect = new QSoundEffect(EffectHome());
    state_->effect = effect;
    // The connections live as long as the effect, and so does the state
    // they hold.
    QObject::connect(effect, &QSoundEffect::statusChanged, effect, [state = state_, effect] {
        if (effect->status() == QSoundEffect::Error) TellEnd(state, true);
        if (effect->status() == QSoundEffect::Ready && state->endWhenLoaded) TellEnd(state, false);
    });
    QObject::connect(effect, &QSoundEffect::playingChanged, effect, [weak, effect] {
        if (!effect->isPlaying()) TellEnd(weak, false);
    });
    effect->setSource(QUrl::fromLocalFile(QString::fromStdString(state_->path)));
    const uint32_t life = std::min(GetPlayingTimeMs(state_->path) + kEndMarginMs, kLongestPlayMs);
    QTimer::singleShot(static_cast<int>(life), effect, [weak] { TellEnd(weak, false); });
    if (!heard) {
        TellEnd(weak, true);
    } else if (!standIn) {
        effect->play();
    }
    return true;
}

bool Sound::PlayFile(const std::string& path) {
    Sound sound;
    if (!sound.SetFile(path) || !sound.Play()) return false;
    sound.state_->detached = true;
    return true;
}

size_t Sound::GetLiveEffectCount() {
    return g_home == nullptr ? 0 : static_cast<size_t>(g_home->findChildren<QSoundEffect*>(Qt::FindDirectChildrenOnly).size());
}

}  // namespace gui
