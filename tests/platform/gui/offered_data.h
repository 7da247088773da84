// Data offered in one format, as another program would put it on the
// clipboard or in a drag.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/drop_data.h"

namespace test_support {

class OfferedData final : public gui::DataObject {
public:
    OfferedData(uint32_t format, std::string text) : formats_{format}, text_(std::move(text)) {}
    const std::vector<uint32_t>& GetFormats() override { return formats_; }
    bool GetData(gui::DataRequest& request) override {
        if (request.format != formats_[0]) return false;
        request.bytes = text_;
        return true;
    }

private:
    std::vector<uint32_t> formats_;
    std::string text_;
};

}  // namespace test_support
