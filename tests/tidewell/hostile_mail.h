// Hostile mail for tidewell's in-tray tests: the mails, and an in-tray of
// the user's, receiving, in a test's configuration folder.
#pragma once

#include <filesystem>
#include <string>

#include "client/options/TwOptions.h"
#include "client/options/TwReceiveProtocolOptions.h"
#include "client/session/TwClientSession.h"
#include "tidewell_test_support.h"

namespace hostile_mail {

inline std::string Repeat(const std::string& text, size_t count) {
    std::string out;
    out.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i) out += text;
    return out;
}

inline std::string Mail(const std::string& headers) {
    return "From: ann@example.org\r\n" + headers + "Subject: <!> plans\r\nDate: Tue, 05 Mar 2024 09:00:00 +0000\r\n\r\n"
           "body\r\n";
}

// The quadratic address list: the parser takes minutes for 400 KB.
inline std::string AddressListMail() { return Mail("To: " + Repeat("a,", 200000) + "\r\n"); }

// The Maildir maildir as the user's in-tray, receiving, in the options
// saved in the configuration folder folder.
inline void UseInTray(test_support::TempFolder& folder, const std::string& maildir) {
    folder.Write("tidewell.ini", "[Client]\nMailInTrays=" + maildir + "\n");
    TwReceiveProtocolOptions receive;
    receive.Enable = 1;
    const binding::UString url = binding::Wide("file://" + maildir);
    receive.Intrays.Insert(0, &url);
    TwClientSession::Get().GetOptions().EMailReceiveOptions = receive;
    EXPECT_TRUE(TwClientSession::Get().SaveOptions());
    TwClientSession::Release();
}

// The folder of a Maildir in folder that the saved options name as the
// user's in-tray, receiving.
inline std::string SetUpInTray(test_support::TempFolder& folder) {
    const std::string maildir = folder.In("mail");
    for (const char* sub : {"new", "cur", "tmp"}) std::filesystem::create_directories(maildir + "/" + sub);
    UseInTray(folder, maildir);
    return maildir;
}

}  // namespace hostile_mail
