/*
 * Carries the schedule-wide settings between the client session's options and the controls of one
 * dialog page. Load looks the controls up, keeps them with the data view and shows the options;
 * Store reads the same controls back, so it needs a Load before it. Time zone and week settings
 * move only when there is a data view. The in-tray list is filled from the mail system after the
 * configured Maildirs have been published to it. MailInWithoutInTray reads the live controls and
 * so judges what a Store would write.
 */
#include "client/explorer/TwGlobalSettingsBlock.h"

#include <algorithm>

#include "client/explorer/TwDefaultReminderBlock.h"
#include "client/forms/FmxControl.h"
#include "client/forms/FmxControlList.h"
#include "client/forms/FmxValueTranslator.h"
#include "client/frame/TwApplicationDispatcher.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwOptions.h"
#include "client/options/TwReceiveProtocolOptions.h"
#include "client/session/TwClientFolders.h"
#include "client/session/TwClientSession.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/list_entry_data.h"
#include "platform/mail/mail_anchor.h"
#include "platform/mail/mail_system.h"
#include "platform/mail/maildir_box.h"

namespace {

using binding::UString;

constexpr char16_t kOptionsClass[] = u"TwOptions";
constexpr char16_t kTimeZoneUid[] = u"TimeZoneUid";
constexpr char16_t kFirstWeekDay[] = u"FirstWeekDay";
constexpr char16_t kWeekCountStart[] = u"WeekCountStart";
constexpr char kInTraysKey[] = "MailInTrays";

gui::Window WindowOf(FmxControl* page, const char16_t* name) {
    FmxControl* control = page != nullptr ? page->FindChild(UString(name)) : nullptr;
    return control != nullptr ? control->GetWindow(true) : gui::Window();
}

// Compares by value, not by pointer. The cast is unchecked, so the list must hold UStrings and
// nothing else.
bool Contains(const TwValueList& urls, const UString& url) {
    for (uint16_t i = 0; i < urls.Count(); ++i) {
        if (*static_cast<const UString*>(urls.GetObject(i)) == url) return true;
    }
    return false;
}

// The last part of a path, a trailing "/" ignored.
std::string FolderName(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // "/var/mail/in/" has lost its last slash by now and gives "in". A bare "/" is kept by the
    // size test above and gives an empty name.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void PublishConfiguredInTrays() {
    const std::string setting = ReadClientSetting(kInTraysKey, std::string());
    size_t start = 0;
    // "/a;;/b" has size 6: the parts are 0 to 2, the empty one at 3, and 4 to 6; then start is 7
    // and the loop ends. A start equal to the size is still valid for substr and yields an empty
    // part, which is skipped.
    while (start <= setting.size()) {
        size_t end = setting.find(';', start);
        if (end == std::string::npos) end = setting.size();
        const std::string path = setting.substr(start, end - start);
        if (!path.empty() && path.front() == '/') {
            (void)mail::PublishInTray(binding::Wide("file://" + path), binding::Wide(FolderName(path)));
        }
        start = end + 1;
    }
}

std::vector<std::pair<UString, UString>> ListInTrayFolders() {
    std::vector<std::pair<UString, UString>> out;
    binding::ServiceManager& services = binding::ServiceManager::Instance();
    const binding::Reference<mail::XMailSystem> system =
        mail::QueryMailSystem(services.CreateInstance(UString(mail::kSystemService)).get());
    if (!system) return out;
    for (const UString& url : system->getContentAddresses(UString(), UString(mail::kPop3BoxType))) {
        const binding::Reference<mail::XAnchor> anchor =
            mail::QueryAnchor(services.CreateInstance(UString(mail::kAnchorService)).get());
        if (!anchor || !anchor->bind(url)) continue;
        const binding::Reference<binding::XInterface> content = anchor->getContent();
        const auto properties = binding::QueryInterfaceAs<binding::XPropertyAccessor>(
            content.get(), binding::keys::kXPropertyAccessor);
        // Content without property access keeps this empty title. It is still listed, because only
        // the receiver's title is filtered out.
        UString title;
        if (properties) (void)properties->GetPropertyValue(UString(mail::kTitle)).GetString(title);
        if (title == UString(TwGlobalSettingsBlock::kReceiverTitle)) continue;
        out.emplace_back(url, title);
    }
    return out;
}

TwGlobalSettingsBlock::~TwGlobalSettingsBlock() {
    // The handler captures this block, and the check box belongs to the page's form, which can
    // outlive it. Without the reset a later click would call into a destroyed object.
    if (!enableInTrays_.IsEmpty()) enableInTrays_.SetClickHandler(nullptr);
}

void TwGlobalSettingsBlock::Load(FmxControl* page, const LocalDataViewRef& dataView) {
    page_ = page;
    dataView_ = dataView;
    timeZone_ = gui::ListBox::From(WindowOf(page, u"!TimeZoneUid"));
    firstWeekDay_ = gui::ListBox::From(WindowOf(page, u"!FirstWeekDay"));
    weekCountStart_ = gui::ListBox::From(WindowOf(page, u"!WeekCountStart"));
    inTrays_ = gui::ListBox::From(WindowOf(page, u"!Intrays"));
    shortcut_ = gui::CheckBox::From(WindowOf(page, u"!EXPL_COMP_PROP_PROP_LateInit"));
    enableInTrays_ = gui::CheckBox::From(WindowOf(page, u"!EnableIntrays"));
    if (!enableInTrays_.IsEmpty()) enableInTrays_.SetClickHandler([this] { InTraysToggled(); });

    const TwOptions& options = TwClientSession::Get().GetOptions();
    if (dataView_.ref && page != nullptr) {
        UString text;
        TwValueHolder zone;
        InsertUString(zone, options.TimeZoneUid);
        // The option holds the zone's UID while the list holds display texts, so the translator
        // converts here and Store converts back through the same property name.
        page->GetControlList().GetTranslator().ValueToText(text, UString(kTimeZoneUid), zone);
        if (!timeZone_.IsEmpty()) timeZone_.SelectEntry(binding::Narrow(text));
        SelectPropertyCode(firstWeekDay_, kOptionsClass, kFirstWeekDay, options.FirstWeekDay);
        SelectPropertyCode(weekCountStart_, kOptionsClass, kWeekCountStart, options.WeekCountStart);
    }

    if (!inTrays_.IsEmpty()) {
        inTrays_.SetOption(true);
        PublishConfiguredInTrays();
        for (const auto& [url, title] : ListInTrayFolders()) {
            const uint16_t pos = inTrays_.InsertEntry(binding::Narrow(title));
            // No entry was made, so there is no position to attach a URL to or to select.
            if (pos == gui::kListNone) break;
            // The URL travels with the entry because titles need not be unique; Store reads this
            // data and not the visible text.
            gui::SetListEntryData(inTrays_, pos, binding::Narrow(url));
            if (Contains(options.EMailReceiveOptions.Intrays, url)) inTrays_.SelectEntryPos(pos);
        }
    }
    EnableInTrays(options.EMailReceiveOptions.Enable != 0, false);
    if (!shortcut_.IsEmpty()) shortcut_.SetChecked(TwApplicationDispatcher::HasDesktopShortcut());
}

void TwGlobalSettingsBlock::EnableInTrays(bool on, bool pickFirst) {
    if (!enableInTrays_.IsEmpty()) enableInTrays_.SetChecked(on);
    if (inTrays_.IsEmpty()) return;
    inTrays_.Enable(on);
    // An existing choice is left alone: entry 0 is taken only when nothing is selected and the
    // list has entries. Switching off just disables the list and deselects nothing.
    if (on && pickFirst && inTrays_.GetSelectEntryCount() == 0 && inTrays_.GetEntryCount() != 0) {
        inTrays_.SelectEntryPos(0);
    }
}

void TwGlobalSettingsBlock::InTraysToggled() {
    EnableInTrays(!enableInTrays_.IsEmpty() && enableInTrays_.IsChecked(), true);
}

bool TwGlobalSettingsBlock::MailInWithoutInTray() const {
    if (page_ == nullptr || enableInTrays_.IsEmpty() || !enableInTrays_.IsChecked()) return false;
    // A page without the in-tray list counts as having none chosen, so mail in cannot pass the
    // check there.
    return inTrays_.IsEmpty() || inTrays_.GetSelectEntryCount() == 0;
}

void TwGlobalSettingsBlock::Store() {
    // Without its page the block showed nothing, so it has nothing to store.
    if (page_ == nullptr) return;
    TwClientSession& session = TwClientSession::Get();
    TwOptions& options = session.GetOptions();
    if (dataView_.ref) {
        if (!timeZone_.IsEmpty() && timeZone_.GetSelectEntryCount() != 0) {
            TwValueHolder value;
            page_->GetControlList().GetTranslator().TextToValue(value, UString(kTimeZoneUid),
                                                                binding::Wide(timeZone_.GetSelectEntry()));
            UString zone;
            (void)ExtractUString(value, zone);
            // A text that cannot be translated leaves zone empty and the old time zone stands. The
            // comparison spares the connections an update when the zone is unchanged.
            if (!zone.IsEmpty() && zone != options.TimeZoneUid) {
                options.TimeZoneUid = zone;
                session.UpdateServerConnections();
            }
        }
        // A name the table does not hold (or nothing chosen) keeps the value.
        uint16_t first = options.FirstWeekDay;
        uint16_t count = options.WeekCountStart;
        if (!firstWeekDay_.IsEmpty()) {
            (void)FindPropertyCode(kOptionsClass, kFirstWeekDay, firstWeekDay_.GetSelectEntry(), first);
        }
        if (!weekCountStart_.IsEmpty()) {
            (void)FindPropertyCode(kOptionsClass, kWeekCountStart, weekCountStart_.GetSelectEntry(), count);
        }
        // Both week settings are compared together, so changing the two of them still notifies
        // once. The options are written first because the notification carries no values of its
        // own.
        if (first != options.FirstWeekDay || count != options.WeekCountStart) {
            options.FirstWeekDay = first;
            options.WeekCountStart = count;
            TwEnvironmentOptions::NotifyAllChanged();
        }
    }

    // Starting from a copy keeps the receive options this page does not show. The session's own
    // options stay untouched until the copy is handed over below.
    TwReceiveProtocolOptions receive = options.EMailReceiveOptions;
    receive.Enable = !enableInTrays_.IsEmpty() && enableInTrays_.IsChecked() ? 1 : 0;
    receive.Intrays.Clear();
    if (!inTrays_.IsEmpty()) {
        // The test comes before the decrement, so an empty selection never enters the loop and the
        // unsigned index cannot wrap inside it. With two entries selected, i is 1 and then 0, and
        // each URL is appended at the end.
        for (uint16_t i = inTrays_.GetSelectEntryCount(); i-- > 0;) {
            const UString url = binding::Wide(gui::GetListEntryData(inTrays_, inTrays_.GetSelectEntryPos(i)));
            if (!url.IsEmpty()) (void)receive.Intrays.Insert(receive.Intrays.Count(), &url);
        }
    }
    session.SetMailReceiveOptions(receive);

    if (!shortcut_.IsEmpty()) (void)TwApplicationDispatcher::SetDesktopShortcutOrTell(shortcut_.IsChecked());
}
