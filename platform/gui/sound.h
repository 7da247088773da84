// A sound played from a file, asynchronously: Play returns at once and the
// end handler runs on the GUI thread when the sound has ended. Only a
// regular RIFF/WAVE file of at most kMaxBytes is accepted, since the path
// may come from item data. The player reads the samples itself (WaveFile)
// and hands them to the machine's audio output; a sound that cannot be
// heard (no audio device, samples the reader or the device refuses) beeps
// instead.
//
// Invariant: every play ends, and its player goes with it: when the device
// has taken every sample, else once the file's playing time and a margin
// have passed (a device may never report it), and at the latest when the
// application's loop quits. No player is left for the program's statics to
// destroy.
//
// With the test hooks on, the file is read as always, but the device is the
// hooks' stand-in (test::SetSoundDevice), never the machine's.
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
    // Players not yet deleted, one per play still running (GUI thread).
    static size_t GetLivePlayerCount();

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
