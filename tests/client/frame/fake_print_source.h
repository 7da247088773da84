// A print source as a schedule window would be: the event view in a mode
// (day on Wednesday 10 March 2027 unless a test says otherwise), a
// configuration named "Mine", events e1 and e2 and task t1 selected.
#pragma once

#include <vector>

#include "client/frame/TwPrintSource.h"
#include "client/options/TwUIConfiguration.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

namespace print_test {

class FakePrintSource : public TwPrintSource {
public:
    using UString = binding::UString;

    UString GetEnvironmentType() override { return UString(u"event"); }
    bool ShowsEventView() override { return true; }
    UString GetViewModeName() override { return mode; }
    std::vector<tools::Date> GetShownDates() override { return shown; }
    uint16_t GetFirstWeekDay() override { return 1; }
    void InitConfiguration(TwUIConfiguration& configuration) override { configuration.Name = UString(u"Mine"); }
    void GetEventSelection(std::vector<UString>& uids, UString& container) override {
        uids = {UString(u"e1"), UString(u"e2")};
        container = UString(u"Client.Rights.Events");
    }
    bool GetTaskSelection(std::vector<UString>& uids, UString& container) override {
        uids = {UString(u"t1")};
        container = UString(u"Client.Rights.Tasks");
        return true;
    }
    gui::Window GetWindow() override { return {}; }

    UString mode{u"day"};
    std::vector<tools::Date> shown{tools::Date(20270310)};
};

}  // namespace print_test
