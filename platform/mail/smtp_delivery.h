// Delivery of the spool over SMTP with libcurl: one thread sends the spooled
// messages oldest first, each to the SMTP server its out-box named (or the
// one server the settings name), and removes a file only once that server
// accepted the message. A temporary failure (no connection, a 4xx answer,
// a refused login, TLS that cannot be had) retries the file with a doubling
// wait; a permanent refusal (5xx) moves it to failed/ with the reason.
// Messages spooled before a stop go out after the next start.
//
// The SMTP password is a secret: it goes only to libcurl, never into a
// diagnostic or a file. With a login set, "try" STARTTLS is taken as
// "require", so the password never crosses the wire in clear.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/mail/spool.h"

namespace mail {

enum class StartTls { kNever, kTry, kRequire };

struct DeliverySettings {
    std::string spoolFolder;     // <data>/mail-spool
    std::string envelopeSender;  // empty: the message's From, else the null sender
    StartTls startTls = StartTls::kTry;
    std::string user;            // empty: no login
    std::string password;        // secret
    std::string server;          // when set, every message goes here, whatever its out-box named
    std::chrono::milliseconds firstRetry{std::chrono::seconds(30)};
    std::chrono::milliseconds maxRetry{std::chrono::hours(1)};
    std::chrono::milliseconds timeout{std::chrono::seconds(60)};  // per connection and per transfer
};

// "never", "try" or "require" (any case); false for anything else.
[[nodiscard]] bool ParseStartTls(std::string_view text, StartTls& out);
// "host" or "host:port" (port 1-65535, default 25); the host a name of
// letters, digits, '-' and '.', or a numeric address ("[v6]" with a port).
[[nodiscard]] bool ParseServerName(std::string_view text, std::string& host, uint16_t& port);

// Starts the process's delivery thread over settings.spoolFolder (made 0700
// when missing); false with why when the folder is unusable or one runs.
[[nodiscard]] bool StartDelivery(const DeliverySettings& settings, std::string& why);
// Stops the thread after the message it is sending; the spool stays.
void StopDelivery();
bool IsDeliveryRunning();
// Spools entry for the running delivery and wakes it; false with why when
// none runs or the file cannot be written.
[[nodiscard]] bool SpoolForDelivery(const SpoolEntry& entry, std::string& why);

// What became of a spooled message that carries a note.
struct DeliveryOutcome {
    enum class Kind { kSent, kRetried, kRefused };
    Kind kind = Kind::kSent;
    std::string note;       // the entry's note
    std::string recipient;
    std::string why;        // why it was not sent; empty when sent
    std::chrono::milliseconds retry{0};  // kRetried: the wait before the next try
    uint32_t attempts = 1;  // attempts at the message so far, this one included
};
using DeliveryListener = std::function<void(const DeliveryOutcome&)>;
// Hands the outcome of each attempt at a message with a note to listener,
// on the delivery thread, from now on; an empty listener ends that. The
// listener must not call into the delivery.
void SetDeliveryListener(DeliveryListener listener);

}  // namespace mail
