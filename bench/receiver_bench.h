// What the benchmarks of mail in share: a client over a local calendar
// whose mail receiver may watch one Maildir in-tray (listed in the client
// settings), with the settings, format manager, reminders and scripting
// services a client starts with and the receiver's warnings kept aside
// (the last few, for a run that goes wrong); all undone when it goes.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_main.h"
#include "bench/month_query.h"
#include "client/forms/TwControlFactory.h"
#include "client/options/TwReceiveProtocolOptions.h"
#include "client/reminders/RegisterReminders.h"
#include "client/reminders/TwVCSReceiver.h"
#include "client/scripting/RegisterScriptingServices.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwServerConnection.h"
#include "core/dataview/TwFormatManager.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwLibraryServices.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/diagnostics.h"
#include "tests/support/test_support.h"

namespace bench {

// The message names in a Maildir folder, without the flags a read adds.
inline std::set<std::string> MessageNames(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        names.insert(name.substr(0, name.find(':')));
    }
    return names;
}

// Message i's file name: its number, five digits, then suffix.
inline std::string MessageName(int i, const char* suffix) {
    std::string number = std::to_string(i);
    if (number.size() < 5) number.insert(0, 5 - number.size(), '0');
    return number + suffix;
}

// Written in tmp/ and renamed into new/, as a delivery does.
inline void Deliver(const std::string& maildir, const std::string& name, const std::string& bytes) {
    const std::string tmp = maildir + "/tmp/" + name;
    std::ofstream(tmp, std::ios::binary) << bytes;
    std::filesystem::rename(tmp, maildir + "/new/" + name);
}

class ReceiverBench {
public:
    explicit ReceiverBench(const char* name) : folder_(name), maildir_(folder_.In("mail/bob")) {
        for (const char* sub : {"new", "cur", "tmp"}) std::filesystem::create_directories(maildir_ + "/" + sub);
        std::ofstream(folder_.In("tidewell.ini")) << "[Client]\nMailInTrays=" << maildir_ << "\n";
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder_.Text());
        gui::PathSettingsTable::Get().SetPath(gui::kPathStorage, folder_.In("data"));
        (void)CreateFormatManager(binding::Wide(folder_.In("format.cal")));
        RegisterReminders();
        (void)RegisterScriptingServices(binding::ServiceManager::Instance());
        (void)tools::SetDiagnosticSink([kept = kept_](tools::DiagnosticLevel, std::string_view component,
                                                       std::string_view text) {
            if (component != "TwVCSReceiver") return;
            const std::lock_guard<std::mutex> hold(kept->lock);
            if (kept->lines.size() == kKeptWarnings) kept->lines.erase(kept->lines.begin());
            kept->lines.emplace_back(text);
        });
        connection_ = TwClientSession::Get().GetDefaultServerConnection();
        view_ = connection_->GetDataView(false);
    }
    ~ReceiverBench() {
        Receive(false);
        view_ = LocalDataViewRef();
        connection_.reset();
        (void)tools::SetDiagnosticSink(nullptr);
        for (const TwScriptingService& row : GetScriptingServices()) {
            (void)binding::ServiceManager::Instance().Unregister(binding::UString(row.serviceName));
        }
        UnregisterReminders();
        TwClientSession::Release();
        DeleteFormatManager();
        gui::PathSettingsTable::Get().Reset();
    }
    ReceiverBench(const ReceiverBench&) = delete;
    ReceiverBench& operator=(const ReceiverBench&) = delete;

    const std::string& Maildir() const { return maildir_; }
    // The receiver's last warnings, oldest first.
    std::vector<std::string> Warnings() const {
        const std::lock_guard<std::mutex> hold(kept_->lock);
        return kept_->lines;
    }
    const LocalDataViewRef& View() const { return view_; }
    TwVCSReceiver* Receiver() const {
        return dynamic_cast<TwVCSReceiver*>(TwClientSession::Get().GetServices().receiver.get());
    }
    // Switches the receiver on over the in-tray, or off.
    void Receive(bool on) {
        TwReceiveProtocolOptions options;
        options.Enable = on ? 1 : 0;
        if (on) {
            const binding::UString url = binding::Wide("file://" + maildir_);
            options.Intrays.Insert(0, &url);
        }
        TwClientSession::Get().SetMailReceiveOptions(options);
    }

private:
    // The sink may be called on any thread, and after the bench has gone.
    struct Kept {
        std::mutex lock;
        std::vector<std::string> lines;
    };
    static constexpr size_t kKeptWarnings = 10;

    std::shared_ptr<Kept> kept_ = std::make_shared<Kept>();
    test_support::TempFolder folder_;
    std::string maildir_;
    std::shared_ptr<TwServerConnection> connection_;
    LocalDataViewRef view_;
};

// The uids that begin with prefix of the calendar's events from one day to
// another (by default around March 6th, 2024, the day of the mails'
// events). A query gives at most 65,535 entries.
inline std::set<std::string> CalendarUids(const LocalDataViewRef& view, const std::string& prefix,
                                          tools::Date from = tools::Date(20240305),
                                          tools::Date to = tools::Date(20240308)) {
    const TwPropertySetQuery query =
        RangeQuery(tools::DateTime(from, tools::Time(0)), tools::DateTime(to, tools::Time(0)));
    TwPropertyNameList names;
    names.Append()->PropertyName = binding::UString(u"Title");
    TwPropertySetUpdateList found;
    view.object->query(found, binding::UString(u"Client.Rights.Events"), binding::UString(), query, names);
    std::set<std::string> uids;
    for (uint16_t i = 0; i < found.Count(); ++i) {
        std::string uid = binding::Narrow(found.At(i)->Uid);
        if (uid.rfind(prefix, 0) == 0) uids.insert(std::move(uid));
    }
    return uids;
}

// What the receiver's benchmarks start with; false after an unknown argument.
inline bool StartReceiverBenchmarks(int argc, char** argv, bool& quick) {
    gui::test::Enable();
    CreateResourceManager();
    RegisterFormControlCreators();
    return InitializeBenchmarks(argc, argv, quick, false);
}

}  // namespace bench
