// A sound still playing when the loop quits goes with the quit, while Qt's
// own statics stand; the process then ends as cleanly as it would without
// it. Its own program, as quitting is final.
#include <gtest/gtest.h>

#include <string>

#include "platform/gui/application.h"
#include "platform/gui/sound.h"
#include "platform/gui/test_hooks.h"
#include "tests/support/test_support.h"

namespace {

TEST(SoundQuit, TheQuitReleasesASoundThatNeverReportedItsEnd) {
    gui::test::Enable();
    gui::test::SetSoundDevice(gui::test::SoundDevice::kNeverEnds);
    test_support::TempFolder folder("tw_sound_quit");
    ASSERT_TRUE(folder.IsValid());
    // A second of silence, 8 kHz 8-bit mono.
    const std::string wave = folder.Write("a.wav", std::string("RIFF\x64\x1f\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0"
                                                               "\x40\x1f\0\0\x01\0\x08\0data\x40\x1f\0\0", 44) +
                                                       std::string(8000, '\x80'));
    ASSERT_TRUE(gui::Sound::PlayFile(wave));
    EXPECT_EQ(gui::Sound::GetLivePlayerCount(), 1u);
    ASSERT_NE(gui::Application::PostUserEvent([](uint32_t) { gui::Application::Quit(); }), 0u);
    gui::Application::Run();
    EXPECT_EQ(gui::Sound::GetLivePlayerCount(), 0u);
}

}  // namespace
