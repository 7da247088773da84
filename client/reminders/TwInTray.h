// One configured mail in-tray: its URL and, when the URL names a Maildir
// set up for this client ("MailInTrays" in the client settings, paths
// separated by ";"), the box that watches that Maildir.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/binding/ustring.h"
#include "platform/mail/maildir_box.h"

class TwInTray {
public:
    // The client settings' key naming the Maildirs that may be in-trays.
    static constexpr char kInTraysKey[] = "MailInTrays";

    // Resolves url; an in-tray that stays invalid has no folder.
    explicit TwInTray(const binding::UString& url);
    ~TwInTray();
    TwInTray(const TwInTray&) = delete;
    TwInTray& operator=(const TwInTray&) = delete;

    // The Maildirs of the client settings, in their order.
    static std::vector<std::string> GetConfiguredMaildirs();

    binding::UString URL;
    std::unique_ptr<mail::MaildirBox> folder;  // none when invalid
    bool valid = false;
    std::string refusal;  // why it is invalid
};
