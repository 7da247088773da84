// The settings dialog of an interactive installation of the server
// services: the HTTP port (531), the administration port (532) and whether
// to start the services (541). Built in code; its title and the text its
// Help button shows come from the custom action's texts. GUI thread only.
#pragma once

#include "platform/gui/check_box.h"
#include "platform/gui/dialog.h"

#include <cstdint>
#include <string>

class ServiceSettingsDialog {
public:
    static constexpr uint16_t kOk = 501;
    static constexpr uint16_t kCancel = 502;
    static constexpr uint16_t kHelp = 503;
    static constexpr uint16_t kHttpLabel = 521;
    static constexpr uint16_t kAdminLabel = 522;
    static constexpr uint16_t kHttpPort = 531;
    static constexpr uint16_t kAdminPort = 532;
    static constexpr uint16_t kStartServices = 541;

    ServiceSettingsDialog(const std::string& title, std::string helpText);

    // 1 for OK, 0 otherwise.
    int16_t Execute() { return dialog_.Execute(); }
    std::string GetHttpPort() const { return http_.GetText(); }
    std::string GetAdminPort() const { return admin_.GetText(); }
    bool GetStartServices() const { return start_.IsChecked(); }
    gui::Window GetWindow() const { return dialog_.GetWindow(); }

private:
    gui::Dialog dialog_;
    gui::Window http_;
    gui::Window admin_;
    gui::CheckBox start_;
    const std::string helpText_;
};
