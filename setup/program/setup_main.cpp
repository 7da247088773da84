// setup [-nodelete] [--prefix FOLDER | --response FILE] [/NET] [/REMOVE]
#include "platform/gui/application.h"
#include "platform/gui/image.h"
#include "platform/gui/window.h"
#include "platform/tools/resource_manager.h"
#include "setup/CarrierArchive.h"
#include "setup/GuiCall.h"
#include "setup/SetupLoader.h"

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// The patch field: the packaging program writes the carrier directory's
// offset over the fifteen characters behind the marker. Read through
// volatile, so the number comes from the file as patched.
extern "C" __attribute__((used)) const volatile char tw_setup_patch_field[] = "BIGFILE:patchpatchpatch";

namespace {

int64_t ReadPatchField() {
    std::string number;
    for (size_t i = 8; i + 1 < sizeof tw_setup_patch_field; ++i) number.push_back(tw_setup_patch_field[i]);
    const int64_t value = CarrierArchive::ParseNumber(number);
    return value < 0 ? 0 : value;
}

}  // namespace

int main(int argc, char** argv) {
    gui::Application::Start();
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    // The carrier is this very file, wherever PATH found it.
    std::error_code error;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", error).string();

    gui::Window splash = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    splash.SetText("Setup");
    splash.SetPosSize(0, 0, 300, 80);
    if (const auto resources = tools::ResourceManager::Create("setup", 1023)) {
        gui::Window picture = gui::Window::Create(gui::WindowKind::kImageControl, splash, 0);
        picture.SetPosSize(0, 0, 300, 80);
        picture.SetImage(gui::Image::FromResource(*resources, SetupLoader::kSplashImage));
    }
    splash.Show();

    int code = 1;
    std::thread worker([&] {
        SetupLoader loader(program, ReadPatchField(), arguments);
        // The installer's dialogs take the screen from the splash.
        loader.SetInstallerStartHandler([&splash] { GuiCall::Run([&splash] { splash.Show(false); }); });
        code = loader.Run();
        gui::Application::Quit();
    });
    gui::Application::Run();
    worker.join();
    splash.Destroy();
    return code;
}
