// A sound played from a file, asynchronously: Play returns at once and the
// end handler runs on the GUI thread when the sound has ended. Only a
// regular RIFF/WAVE file of at most kMaxBytes is accepted, since the path
// may come from item data. A sound that cannot be heard (no audio device,
// a file the decoder refuses) beeps instead.
//
// Invariant: every play ends, and its Qt sound effect goes with it: when
// the device reports the end, else once the file's playing time and a
// margin have passed (a device may never report it), and at the latest when
// the application's loop quits (one whose file is still loading at its end
// goes once the load is over). No effect is left for the program's statics
// to destroy: Qt's sample cache is one of them, and an effect destroyed
// after it releases its sample into freed memory.
//
// With the test hooks on, the effect is made and loaded as always, but the
// device is the hooks' stand-in (test::SetSoundDevice), never the machine's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace gui {

class Sound {
public:
    static constexpr uint64_t kMaxBytes = 4u << 20;
    // Added to the file's playing time before a play that reported no end
    // is ended anyway, and the longest any play lasts.
    static constexpr uint32_t kEndMarginMs = 2000;
    static constexpr uint32_t kLongestPlayMs = 10 * 60 * 1000;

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

    // Plays path once with nobody waiting for its end; the sound is
    // released when it ends. False, and nothing played, for a path that is
    // not an acceptable WAVE file.
    [[nodiscard]] static bool PlayFile(const std::string& path);
    // Effects not yet deleted: of plays still running, and of ended ones
    // whose file is still loading (GUI thread).
    static size_t GetLiveEffectCount();

    // True for a regular file of at most kMaxBytes that begins as a RIFF
    // WAVE file does.
    static bool IsWaveFile(const std::string& path);
    // How long the WAVE file at path plays by its header, capped at
    // kLongestPlayMs; kLongestPlayMs when the header does not tell.
    static uint32_t GetPlayingTimeMs(const std::string& path);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace gui
