// Sounds: only a regular RIFF/WAVE file of at most 4 MiB is accepted, and
// its playing time is read from its header. Each play reads the samples and
// makes a player, played on the hooks' stand-in device, and every play ends
// whatever the device does: a device without sound, or samples the reader
// refuses, beep instead; one that never reports the end is left after the
// file's playing time. The player goes with the play.
#include "platform/gui/sound.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/timer.h"
#include "tests/support/test_support.h"

namespace {

const char kWaveHead[] = "RIFF\x24\0\0\0WAVEfmt ";

// Little-endian bytes of v.
std::string Le(uint32_t v, int bytes = 4) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// A PCM WAVE file of 8-bit mono samples at rate: its header, with dataSize
// told in the data chunk, then samples bytes of silence.
std::string Wave(uint32_t rate, uint32_t dataSize, uint32_t samples) {
    return "RIFF" + Le(36 + samples) + "WAVEfmt " + Le(16) + Le(1, 2) + Le(1, 2) + Le(rate) + Le(rate) + Le(1, 2) +
           Le(8, 2) + "data" + Le(dataSize) + std::string(samples, '\x80');
}

// Runs events until done; false when it still does not hold after a
// minute (a play that never ends).
bool RunUntilOrFail(const std::function<bool()>& done) {
    bool late = false;
    gui::Timer guard;
    guard.SetTimeout(60000);
    guard.SetHandler([&late] { late = true; });
    guard.Start();
    gui::Application::RunUntil([&] { return late || done(); });
    return done();
}

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::test::Enable();
        ASSERT_TRUE(folder_.IsValid());
        (void)gui::test::TakeSoundLog();
    }
    void TearDown() override { gui::test::SetSoundDevice(gui::test::SoundDevice::kEndsPlays); }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = folder_.In(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    test_support::TempFolder folder_{"tw_sound"};
};

TEST_F(SoundTest, OnlyASmallRegularWaveFileIsAccepted) {
    const std::string head(kWaveHead, sizeof kWaveHead - 1);
    std::filesystem::create_directory(folder_.In("dir.wav"));
    const struct {
        const char* what;
        std::string path;
        bool accepted;
    } cases[] = {
        {"wave", Write("a.wav", head + std::string(32, '\0')), true},
        {"text", Write("b.wav", "just some text here"), false},
        {"short", Write("c.wav", "RIFF"), false},
        {"too big", Write("d.wav", head + std::string(gui::Sound::kMaxBytes, '\0')), false},
        {"folder", folder_.In("dir.wav"), false},
        {"missing", folder_.In("none.wav"), false},
        {"empty path", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gui::Sound sound;
        EXPECT_EQ(sound.SetFile(c.path), c.accepted);
        EXPECT_EQ(sound.Play(), c.accepted);
    }
    EXPECT_EQ(gui::test::TakeSoundLog(), std::vector<std::string>{cases[0].path});
    // The player of a play let go goes with it.
    EXPECT_EQ(gui::Sound::GetLivePlayerCount(), 0u);
}

TEST_F(SoundTest, APlayReportsItsEndLater) {
    const std::string path = Write("a.wav", std::string(kWaveHead, sizeof kWaveHead - 1) + std::string(32, '\0'));
    auto sound = std::make_unique<gui::Sound>();
    ASSERT_TRUE(sound->SetFile(path));
    bool ended = false;
    sound->SetEndHandler([&] {
        ended = true;
        sound.reset();  // the handler may drop the sound
    });
    ASSERT_TRUE(sound->Play());
    EXPECT_FALSE(ended);
    ASSERT_TRUE(RunUntilOrFail([&] { return ended; }));
    EXPECT_EQ(sound, nullptr);
    EXPECT_TRUE(RunUntilOrFail([] { return gui::Sound::GetLivePlayerCount() == 0; }));
}

TEST_F(SoundTest, ThePlayingTimeIsReadFromTheHeader) {
    const std::string wave = Wave(8000, 2000, 2000);
    const struct {
        const char* what;
        std::string bytes;
        uint32_t ms;
    } cases[] = {
        {"a quarter second", wave, 250},
        {"a list chunk before the data", [&] {
             std::string withList = wave;
             withList.insert(36, "LIST" + Le(4) + "INFO");
             return withList;
         }(), 250},
        {"data told longer than the file", Wave(8000, 800000, 2000), 250},
        {"ten minutes and more", Wave(1000, 700000, 700000), gui::Sound::kLongestPlayMs},
        {"no byte rate", Wave(0, 2000, 2000), gui::Sound::kLongestPlayMs},
        {"no data chunk", wave.substr(0, 36), gui::Sound::kLongestPlayMs},
        {"a chunk past the end", wave.substr(0, 12) + "junk" + Le(0xFFFFFFF0) + wave.substr(12), gui::Sound::kLongestPlayMs},
        {"not a wave file", "just some text here", gui::Sound::kLongestPlayMs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(gui::Sound::GetPlayingTimeMs(Write("t.wav", c.bytes)), c.ms);
    }
}

TEST_F(SoundTest, EveryPlayEndsAndItsPlayerGoesWhateverTheDevice) {
    const std::string wave = Write("a.wav", Wave(8000, 2000, 2000));
    // The header says WAVE, the reader finds no format in it.
    const std::string damaged = Write("b.wav", std::string(kWaveHead, sizeof kWaveHead - 1) + std::string(32, '\0'));
    const struct {
        const char* what;
        gui::test::SoundDevice device;
        std::string path;
        uint32_t beeps;
    } cases[] = {
        {"played", gui::test::SoundDevice::kEndsPlays, wave, 0},
        {"a file that does not read", gui::test::SoundDevice::kEndsPlays, damaged, 1},
        {"no audio device", gui::test::SoundDevice::kNone, wave, 1},
        {"a device that never reports the end", gui::test::SoundDevice::kNeverEnds, wave, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gui::test::SetSoundDevice(c.device);
        const uint32_t beeps = gui::test::GetBeepCount();
        gui::Sound sound;
        ASSERT_TRUE(sound.SetFile(c.path));
        int ends = 0;
        sound.SetEndHandler([&ends] { ++ends; });
        ASSERT_TRUE(sound.Play());
        EXPECT_EQ(gui::Sound::GetLivePlayerCount(), 1u);
        ASSERT_TRUE(RunUntilOrFail([&ends] { return ends > 0; }));
        EXPECT_EQ(gui::test::GetBeepCount() - beeps, c.beeps);
        EXPECT_TRUE(RunUntilOrFail([] { return gui::Sound::GetLivePlayerCount() == 0; }));
        EXPECT_EQ(gui::test::TakeSoundLog(), std::vector<std::string>{c.path});
        EXPECT_EQ(ends, 1);
    }
}

TEST_F(SoundTest, AFileLeftToPlayOnItsOwnIsReleasedAtItsEnd) {
    gui::test::SetSoundDevice(gui::test::SoundDevice::kNeverEnds);
    EXPECT_FALSE(gui::Sound::PlayFile(Write("text.wav", "just some text here")));
    EXPECT_EQ(gui::Sound::GetLivePlayerCount(), 0u);
    ASSERT_TRUE(gui::Sound::PlayFile(Write("a.wav", Wave(8000, 800, 800))));
    EXPECT_EQ(gui::Sound::GetLivePlayerCount(), 1u);
    EXPECT_TRUE(RunUntilOrFail([] { return gui::Sound::GetLivePlayerCount() == 0; }));
}

}  // namespace
