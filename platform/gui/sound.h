// A sound played from a file, asynchronously: Play returns at once and the
// end handler runs on the GUI thread when the sound has ended. Only a
// regular RIFF/WAVE file of at most kMaxBytes is accepted, since the path
// may come from item data. With the test hooks on nothing reaches an audio
// device: the play is logged and ends at the next event.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace gui {

class Sound {
public:
    static constexpr uint64_t kMaxBytes = 4u << 20;

    Sound();
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // False, and no file set, for a path that is not an acceptable WAVE file.
    [[nodiscard]] bool SetFile(const std::string& path);
    // Runs once the play ended; it may destroy the sound.
    void SetEndHandler(std::function<void()> handler);
    // False when no file was accepted.
    [[nodiscard]] bool Play();

    // True for a regular file of at most kMaxBytes that begins as a RIFF
    // WAVE file does.
    static bool IsWaveFile(const std::string& path);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace gui
