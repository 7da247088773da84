#include "client/reminders/TwReminderAlarm.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "client/reminders/TwReminderMail.h"
#include "client/reminders/TwReminderManager.h"
#include "client/reminders/TwReminderWindow.h"
#include "client/session/TwClientDataView.h"
#include "client/session/TwClientFolders.h"
#include "client/session/TwHookRegistry.h"
#include "core/items/TwReminder.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/gui/application.h"
#include "platform/gui/sound.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/file_stream.h"
#include "platform/tools/ref.h"

namespace {

using binding::UString;

constexpr const auto& kRecurringEventsPath = item_names::kRecurringEventsContainer;
constexpr const auto& kUid = item_names::kUid;
constexpr uint16_t kEqual = 2;
constexpr char16_t kOpen[] = u"!Open";
constexpr char16_t kNewWindow[] = u"_blank";
constexpr char kAlarmFile[] = "alarm.wav";
constexpr const char16_t* kEventNames[] = {item_names::kTitle, u"Description",  item_names::kStartDate,
                                           item_names::kEndDate, u"Reminders", u"Participants",
                                           u"Links",          nullptr};

// Raised reminders, each until it ends; GUI thread.
std::vector<std::unique_ptr<TwReminderAlarm>>& LiveAlarms() {
    static std::vector<std::unique_ptr<TwReminderAlarm>> live;
    return live;
}

// Our own short tone, written into the configuration folder when it has no
// "alarm.wav": a quarter second of 880 Hz, 8 kHz 8-bit mono.
void EnsureAlarmFile(const std::string& path) {
    std::error_code error;
    if (std::filesystem::exists(path, error)) return;
    constexpr uint32_t kRate = 8000;
    constexpr uint32_t kSamples = kRate / 4;
    std::string data;
    auto put32 = [&data](uint32_t v) {
        for (int i = 0; i < 4; ++i) data += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto put16 = [&data](uint16_t v) {
        data += static_cast<char>(v & 0xFF);
        data += static_cast<char>(v >> 8);
    };
    data += "RIFF";
    put32(36 + kSamples);
    data += "WAVEfmt ";
    put32(16);
    put16(1);  // PCM
    put16(1);  // mono
    put32(kRate);
    put32(kRate);
    put16(1);
    put16(8);
    data += "data";
    put32(kSamples);
    for (uint32_t i = 0; i < kSamples; ++i) {
        data += static_cast<char>(128 + static_cast<int>(60 * std::sin(2 * 3.14159265358979 * 880 * i / kRate)));
    }
    // Private, as every file of the configuration folder is.
    const std::string temporary = path + ".new";
    std::filesystem::remove(temporary, error);  // a leftover keeps its mode
    tools::FileStream out(temporary, tools::FileStream::kModeWriteNew);
    const uint32_t size = static_cast<uint32_t>(data.size());
    if (!out.IsOpen() || out.WriteBytes(data.data(), size) != size || !out.Close()) {
        std::filesystem::remove(temporary, error);
        return;
    }
    std::filesystem::rename(temporary, path, error);
    if (error) std::filesystem::remove(temporary, error);
}

// Plays the file, else beeps once.
void PlayReminderSound(const std::string& path) {
    if (!gui::Sound::PlayFile(path)) gui::Application::Beep();
}

}  // namespace

TwReminderAlarm::TwReminderAlarm(Key, TwReminderManager& manager, const UString& itemUid, uint16_t index,
                                 const UString& url, const tools::DateTime& due)
    : serverView_(manager.GetServerView()),
      calendarUid_(manager.GetCalendarUid()),
      index_(index),
      itemUid_(itemUid),
      url_(url),
      due_(due) {}

TwReminderAlarm::~TwReminderAlarm() {
    CloseView();
}

bool TwReminderAlarm::Raise(TwReminderManager& manager, const UString& itemUid, uint16_t index, const UString& url,
                            const tools::DateTime& due) {
    LiveAlarms().push_back(std::make_unique<TwReminderAlarm>(Key{}, manager, itemUid, index, url, due));
    TwReminderAlarm& alarm = *LiveAlarms().back();
    const bool started = alarm.Start();
    // A live query no server took would never answer: the caller keeps the
    // reminder for when one does.
    const bool unasked = started && alarm.view_->GetQueryHandle() == -1 &&
                         (alarm.view_->GetStatus() & TwClientDataView::kStatusNoContainer) == 0;
    if (started && !unasked) return true;
    LiveAlarms().pop_back();
    return !unasked;
}

size_t TwReminderAlarm::GetLiveCount() {
    return LiveAlarms().size();
}

bool TwReminderAlarm::Start() {
    if (serverView_.object == nullptr) return false;
    try {
        binding::Reference<TwClientDataView> view = tools::Make<TwClientDataView>(
            binding::Reference<XRemoteScheduleDataView>(serverView_.object), UString(kRecurringEventsPath),
            calendarUid_, TwShortEventInfo::Class(), kEventNames);
        TwValueHolder uid;
        InsertUString(uid, itemUid_);
        view->AddFilter(UString(kUid), kEqual, uid);
        view->SetListener(this);
        view_ = view.get();
        view->Refresh(false);
        return true;
    } catch (const binding::Exception& e) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "reminders",
                        "the event of a reminder cannot be read: " + binding::Narrow(e.Message()));
        return false;
    }
}

void TwReminderAlarm::CloseView() {
    if (view_ == nullptr) return;
    TwClientDataView* view = std::exchange(view_, nullptr);
    try {
        view->Close();
    } catch (const binding::Exception&) {
        // The query went with its connection.
    }
}

void TwReminderAlarm::DataViewChanged(TwClientDataView* view, TwObject* item, uint32_t kind) {
    // The server went while the event was read: the reconnection sends it
    // again.
    if (view != view_ || acted_ || kind == TwClientDataView::kResetting) return;
    const auto* event = dynamic_cast<const TwShortEventInfo*>(item);
    if (kind != TwClientDataView::kInserted || event == nullptr) {
        End();
        return;
    }
    uint16_t flags = TwReminderType::kWindow;
    if (index_ != TwReminderManager::kNoIndex) {
        // Out of range: wait; the completion that follows ends the alarm.
        if (index_ >= event->Reminders.Count()) return;
        flags = event->Reminders.At(index_)->Type;
    }
    event_ = *event;
    acted_ = true;
    // Acts once: later notices of the view (a change of the event) must not
    // reach an alarm whose window shows a copy.
    CloseView();
    Act(flags);
}

void TwReminderAlarm::Act(uint16_t flags) {
    flags_ = flags;
    if ((flags & TwReminderType::kSound) != 0) {
        UString file;
        if (index_ != TwReminderManager::kNoIndex) file = event_.Reminders.At(index_)->Action;
        std::string path = binding::Narrow(file);
        if (path.empty()) {
            const std::string folder = binding::Narrow(GetConfigDirectory());
            path = folder.empty() ? std::string() : folder + "/" + kAlarmFile;
            if (!path.empty()) EnsureAlarmFile(path);
        }
        PlayReminderSound(path);
    }
    if ((flags & TwReminderType::kWindow) != 0) {
        // Modeless: this runs from a view's notice, where a modal loop would
        // let the next notices and timers of the view run inside it.
        window_ = std::make_unique<TwReminderWindow>(*this, event_, url_);
        // Held back while the server could not be reached: it says so.
        if (const TwReminderManager* manager = TwReminderManager::FindLive(serverView_.object, calendarUid_);
            manager != nullptr && manager->IsLate(due_)) {
            window_->TellLate(due_);
        }
        if (window_->Show([this](int16_t) { WindowEnded(); })) return;
        window_.reset();
    }
    SendMail();
    End();
}

void TwReminderAlarm::WindowEnded() {
    const bool open = window_ && window_->GetLastButton() == UString(kOpen);
    if (open) {
        const TwHookRegistry::ComponentLoader& loader = TwHookRegistry::Get().GetComponentLoader();
        if (loader) loader(url_, kNewWindow, 0, {});
    }
    SendMail();
    if (!snoozeKept_) {
        End();
        return;
    }
    // Counted from here, once the window that asked has ended: it goes now
    // (as End would take it), and the next one takes its place.
    window_.reset();
    keptSnooze_.Start();
}

void TwReminderAlarm::KeptSnoozeDue() {
    snoozeKept_ = false;
    if (TwReminderManager::FindLive(serverView_.object, calendarUid_) != nullptr) {
        Snooze(0);
        End();
        return;
    }
    // Still no manager: the event as the window showed it comes back.
    index_ = TwReminderManager::kNoIndex;
    Act(TwReminderType::kWindow);
}

void TwReminderAlarm::SendMail() {
    if ((flags_ & TwReminderType::kMail) == 0) return;
    SendReminderMail(event_, url_, index_);
}

void TwReminderAlarm::Snooze(uint16_t minutes) {
    if (TwReminderManager* manager = TwReminderManager::FindLive(serverView_.object, calendarUid_)) {
        // On the manager's clock: the snooze compares with its alarms, and
        // one before its last alarm (the clock was set back) would be refused.
        tools::DateTime t = manager->Now();
        t.AddSeconds(int64_t{minutes} * 60);
        if (t < manager->GetLastFired()) t = manager->GetLastFired();
        manager->InsertSnoozed(itemUid_, t);
        return;
    }
    // The calendar's reminders are restarting (an options change) or were
    // turned off: the snooze the user asked for is kept here.
    snoozeKept_ = true;
    keptSnooze_.SetHandler([this] { KeptSnoozeDue(); });
    keptSnooze_.SetTimeout(uint32_t{minutes} * 60000);
}

void TwReminderAlarm::End() {
    std::vector<std::unique_ptr<TwReminderAlarm>>& live = LiveAlarms();
    const auto it = std::find_if(live.begin(), live.end(),
                                 [this](const std::unique_ptr<TwReminderAlarm>& a) { return a.get() == this; });
    if (it == live.end()) return;
    std::unique_ptr<TwReminderAlarm> self = std::move(*it);
    live.erase(it);
    // self goes here: nothing of this alarm is touched after.
}
