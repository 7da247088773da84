#include "platform/gui/sound.h"

#include <QApplication>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "platform/gui/test_hooks.h"

namespace gui {

struct Sound::State {
    std::string path;
    std::function<void()> onEnd;
    std::unique_ptr<QSoundEffect> effect;
    bool playing = false;
};

namespace {

void TellEnd(const std::weak_ptr<Sound::State>& weak) {
    QTimer::singleShot(0, qApp, [weak] {
        const std::shared_ptr<Sound::State> state = weak.lock();
        if (!state || !state->playing) return;
        state->playing = false;
        const std::function<void()> handler = state->onEnd;
        if (handler) handler();
    });
}

}  // namespace

Sound::Sound() : state_(std::make_shared<State>()) {}

Sound::~Sound() {
    if (state_->effect) state_->effect->stop();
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
    if (state_->path.empty()) return false;
    state_->playing = true;
    const std::weak_ptr<State> weak = state_;
    if (test::IsEnabled()) {
        test::detail::LogSound(state_->path);
        TellEnd(weak);
        return true;
    }
    state_->effect = std::make_unique<QSoundEffect>();
    QSoundEffect* effect = state_->effect.get();
    QObject::connect(effect, &QSoundEffect::playingChanged, effect, [weak, effect] {
        if (!effect->isPlaying()) TellEnd(weak);
    });
    QObject::connect(effect, &QSoundEffect::statusChanged, effect, [weak, effect] {
        if (effect->status() == QSoundEffect::Error) TellEnd(weak);
    });
    effect->setSource(QUrl::fromLocalFile(QString::fromStdString(state_->path)));
    effect->play();
    return true;
}

}  // namespace gui
