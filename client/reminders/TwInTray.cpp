/*
 * Turns an in-tray URL into a box over a local Maildir. The constructor checks the URL against the
 * list from GetConfiguredMaildirs; a refusal is logged and leaves valid false and folder null,
 * otherwise the box is made for the resolved path and given its properties.
 */
#include "client/reminders/TwInTray.h"

#include "client/session/TwClientFolders.h"
#include "platform/binding/any.h"
#include "platform/tools/diagnostics.h"

namespace {

constexpr char kComponent[] = "TwVCSReceiver";

binding::NamedValue Named(const char16_t* name, const binding::Any& value) { return {binding::UString(name), value}; }

binding::Any Text(const binding::UString& text) {
    binding::Any any;
    any.SetString(text);
    return any;
}

}  // namespace

std::vector<std::string> TwInTray::GetConfiguredMaildirs() {
    const std::string list = ReadClientSetting(kInTraysKey, std::string());
    std::vector<std::string> paths;
    size_t start = 0;
    // "a;;b" yields "a" and "b": the empty piece between them has end equal to start and is
    // skipped. An empty setting passes once and adds nothing.
    while (start <= list.size()) {
        // Without a further ";" find gives npos, which is cut to the list's size, so the next
        // start lies past the end and the loop stops.
        const size_t end = std::min(list.find(';', start), list.size());
        if (end > start) paths.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

TwInTray::TwInTray(const binding::UString& url) : URL(url) {
    std::string path;
    if (!mail::MaildirBox::ResolveInTray(binding::Narrow(url), GetConfiguredMaildirs(), path, refusal)) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, "the in-tray is dropped: " + refusal);
        return;
    }
    valid = true;
    // The box is a second view of the same Maildir: nothing is fetched into
    // it, the system's mail delivery fills the Maildir.
    folder = std::make_unique<mail::MaildirBox>(path);
    binding::Any mode;
    mode.SetInt16(1);
    binding::Any update;
    update.SetBool(false);
    folder->SetPropertyValues({Named(u"ServerName", Text(binding::UString())),
                               Named(u"UserName", Text(binding::UString())),
                               Named(u"Title", Text(binding::UString(u"TwMurkReceiver"))),
                               Named(u"DocumentViewMode", mode), Named(u"UpdateOnOpen", update)});
}

TwInTray::~TwInTray() = default;
