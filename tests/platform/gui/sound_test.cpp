// Sounds: only a regular RIFF/WAVE file of at most 4 MiB is accepted; under
// the test hooks a play is logged and its end told as a later event.
#include "platform/gui/sound.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gui/application.h"
#include "platform/gui/test_hooks.h"
#include "tests/support/test_support.h"

namespace {

const char kWaveHead[] = "RIFF\x24\0\0\0WAVEfmt ";

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::test::Enable();
        ASSERT_TRUE(folder_.IsValid());
        (void)gui::test::TakeSoundLog();
    }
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
    gui::Application::RunUntil([&] { return ended; });
    EXPECT_EQ(sound, nullptr);
}

}  // namespace
