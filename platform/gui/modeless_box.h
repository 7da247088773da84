// A message without buttons shown while something runs (the templates being
// made): it is up from construction until the object goes, and never waits
// for the user. With the test hooks on it is logged as a message box, not
// shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace gui {

class ModelessBox {
public:
    ModelessBox(uint32_t style, std::string_view text, uint16_t resId = 0);
    ~ModelessBox();
    ModelessBox(const ModelessBox&) = delete;
    ModelessBox& operator=(const ModelessBox&) = delete;

private:
    struct Shown;
    std::unique_ptr<Shown> shown_;
};

}  // namespace gui
