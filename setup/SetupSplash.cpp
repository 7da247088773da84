/*
 * Builds the splash as a frameless top window holding one picture control, and destroys that
 * window together with the object.
 */
#include "setup/SetupSplash.h"

#include "platform/gui/image.h"
#include "platform/gui/screen_point.h"
#include "setup/SetupLoader.h"

SetupSplash::SetupSplash(const tools::ResourceManager& texts)
    // No frame at all: the window manager draws no border without a title bar.
    : window_(gui::Window::Create(gui::WindowKind::kTop, gui::Window(), gui::kStyleNoTitle)) {
    window_.SetText("Setup");
    const gui::Size screen = gui::GetScreenSize();
    // Centres by halves: on a screen of 1920 by 1080 the corner lies at 960 - 150 = 810 and 540 -
    // 40 = 500.
    window_.SetPosSize(screen.width / 2 - kWidth / 2, screen.height / 2 - kHeight / 2, kWidth, kHeight);
    gui::Window picture = gui::Window::Create(gui::WindowKind::kImageControl, window_, 0);
    picture.SetPosSize(0, 0, kWidth, kHeight);
    picture.SetImage(gui::Image::FromResource(texts, SetupLoader::kSplashImage));
    window_.Show();
}

SetupSplash::~SetupSplash() { window_.Destroy(); }
