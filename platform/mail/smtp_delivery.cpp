/*
 * Sends spooled mail over SMTP from one background thread. SpoolForDelivery writes an entry to the
 * spool folder and wakes the thread, which lists the folder, tries each message that is due
 * through libcurl, and then removes it, moves it to the failed ones or sets a time to try again.
 * The messages live in files, but attempt counts and due times live in memory and begin anew with
 * each start. StartDelivery has to succeed before anything can be spooled. One lock guards the
 * running delivery, another the listener, which is called on the delivery thread.
 */
#include "platform/mail/smtp_delivery.h"

#include <curl/curl.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/tools/diagnostics.h"

namespace mail {

namespace {

constexpr char kComponent[] = "mail delivery";
constexpr uint16_t kDefaultSmtpPort = 25;

void Report(tools::DiagnosticLevel level, const std::string& text) { tools::Diagnose(level, kComponent, text); }

// The host goes into a URL as it stands, so characters with a meaning there, such as '/', '@' or a
// space, must not pass.
bool IsHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Decides what becomes of the spool file: sent removes it, temporary leaves it for a retry,
// permanent moves it to the failed ones.
enum class Outcome { kSent, kTemporary, kPermanent };

// What is left of the message while libcurl takes it. It only views the text, so the entry must
// outlive the transfer.
struct Reader {
    std::string_view rest;
    // libcurl calls this until it returns 0, which ends the message. With 10 bytes and room for 4
    // it returns 4, 4, 2 and then 0.
    static size_t Read(char* buffer, size_t size, size_t count, void* self) {
        auto* r = static_cast<Reader*>(self);
        const size_t n = std::min(size * count, r->rest.size());
        std::copy_n(r->rest.data(), n, buffer);
        r->rest.remove_prefix(n);
        return n;
    }
};

// One message to its server; why says what went wrong.
Outcome Send(const DeliverySettings& settings, const SpoolEntry& entry, std::string& why) {
    std::string host;
    uint16_t port = 0;
    // A server in the settings wins over the one the entry names.
    const std::string& server = settings.server.empty() ? entry.server : settings.server;
    if (server.empty()) {
        why = "no SMTP server is named in the mail options";
        return Outcome::kPermanent;
    }
    if (!ParseServerName(server, host, port)) {
        why = "the SMTP server \"" + server + "\" is not host[:port]";
        return Outcome::kPermanent;
    }
    // libcurl and its TLS library start with the first message, so a server
    // that sends no mail does not carry them.
    static std::once_flag curlReady;
    // Runs once per process, also when delivery is stopped and started again.
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    const std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        why = "libcurl could not start";
        return Outcome::kTemporary;
    }
    const bool v6 = host.find(':') != std::string::npos;
    const std::string url = "smtp://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
    const std::string from = !settings.envelopeSender.empty() ? settings.envelopeSender : entry.sender;
    // libcurl does not copy the recipient list, so its owner must live until the transfer is over.
    curl_slist* rcpt = curl_slist_append(nullptr, entry.recipient.c_str());
    const std::unique_ptr<curl_slist, void (*)(curl_slist*)> recipients(rcpt, curl_slist_free_all);
    Reader reader{entry.message};
    char error[CURL_ERROR_SIZE] = {};
    StartTls tls = settings.startTls;
    // With a login, an optional TLS becomes a required one: under kTry a server without STARTTLS
    // would get the password in the clear. kNever stays as the settings have it.
    if (!settings.user.empty() && tls == StartTls::kTry) tls = StartTls::kRequire;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp");
    // Keeps libcurl from using signals for its timeouts, which does not go well with threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &Reader::Read);
    curl_easy_setopt(c, CURLOPT_READDATA, &reader);
    // Connecting gets the same limit as the whole transfer, and its time counts towards that.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.timeout.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeout.count()));
    // CURLUSESSL_TRY goes on without TLS when the server has none; CURLUSESSL_ALL fails the
    // transfer instead.
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(tls == StartTls::kNever ? CURLUSESSL_NONE
                                                           : tls == StartTls::kTry ? CURLUSESSL_TRY
                                                                                   : CURLUSESSL_ALL));
    if (!settings.user.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, settings.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, settings.password.c_str());
    }
    const CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_OK) return Outcome::kSent;
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    // The buffer starts out empty, so text in it is libcurl's own detail; without any, the general
    // text for the code serves.
    why = std::string(error[0] != '\0' ? error : curl_easy_strerror(rc));
    if (code != 0) why += " (server answered " + std::to_string(code) + ")";
    // A refused login or missing TLS is the configuration's, fixed without
    // losing the message.
    if (rc == CURLE_LOGIN_DENIED || rc == CURLE_USE_SSL_FAILED) return Outcome::kTemporary;
    // Only a 5xx answer is final: 550 gives the message up, 451 tries again, and so does 0, where
    // no server answered.
    return code >= 500 && code < 600 ? Outcome::kPermanent : Outcome::kTemporary;
}

std::mutex g_listenerLock;
DeliveryListener g_listener;  // guarded by g_listenerLock

// Outside every lock: the listener may take its own.
void Tell(const SpoolEntry& entry, DeliveryOutcome::Kind kind, const std::string& why,
          std::chrono::milliseconds retry, uint32_t attempts) {
    // Outcomes are told only for entries that carry a note, which is handed back to the listener.
    if (entry.note.empty()) return;
    DeliveryListener listener;
    {
        std::lock_guard<std::mutex> hold(g_listenerLock);
        // The call below uses this copy, so replacing the listener meanwhile does not destroy the
        // one being called. The old one may thus still be running after SetDeliveryListener has
        // returned.
        listener = g_listener;
    }
    if (!listener) return;
    DeliveryOutcome outcome;
    outcome.kind = kind;
    outcome.note = entry.note;
    outcome.recipient = entry.recipient;
    outcome.why = why;
    outcome.retry = retry;
    outcome.attempts = attempts;
    // An exception that left the delivery thread would end the process.
    try {
        listener(outcome);
    } catch (const std::exception& e) {
        Report(tools::DiagnosticLevel::kError, std::string("a delivery listener failed: ") + e.what());
    }
}

class Delivery {
public:
    explicit Delivery(DeliverySettings settings) : settings_(std::move(settings)), spool_(settings_.spoolFolder) {}
    ~Delivery() { Stop(); }

    // The folder is prepared on the caller's thread, so that a failure reaches the caller through
    // why and no thread is started.
    bool Start(std::string& why) {
        if (!spool_.Prepare(why)) return false;
        thread_ = std::thread([this] { Run(); });
        return true;
    }
    // May be called again: after the join the thread is no longer joinable. A transfer in progress
    // is not broken off, so this can wait until it ends or times out.
    void Stop() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    // The file is written before the thread is woken, so the next listing can find it. True means
    // that the message is stored, not that it is sent.
    bool Spool(const SpoolEntry& entry, std::string& why) {
        std::string name;
        if (!spool_.Write(entry, name, why)) return false;
        {
            std::lock_guard<std::mutex> hold(lock_);
            // Stays set when the thread is in the middle of a pass, which then makes another pass
            // instead of going to sleep.
            kicked_ = true;
        }
        wake_.notify_all();
        return true;
    }

private:
    // The steady clock keeps a change of the system time from moving a retry.
    struct Retry {
        uint32_t attempts = 0;
        std::chrono::steady_clock::time_point due;
    };

    void Run() {
        for (;;) {
            // The earliest retry this pass finds; max means that none is pending.
            auto next = std::chrono::steady_clock::time_point::max();
            for (const std::string& name : spool_.List()) {
                if (Stopping()) return;
                const auto now = std::chrono::steady_clock::now();
                auto it = retries_.find(name);
                if (it != retries_.end() && it->second.due > now) {
                    next = std::min(next, it->second.due);
                    continue;
                }
                Attempt(name);
                // Looked up again because Attempt may have added or erased the record, which would
                // leave the old iterator stale.
                it = retries_.find(name);
                if (it != retries_.end()) next = std::min(next, it->second.due);
            }
            std::unique_lock<std::mutex> hold(lock_);
            if (next == std::chrono::steady_clock::time_point::max()) {
                wake_.wait(hold, [this] { return stop_ || kicked_; });
            } else {
                // When the time comes with neither flag set, the wait simply ends and the next
                // pass tries what is due.
                wake_.wait_until(hold, next, [this] { return stop_ || kicked_; });
            }
            if (stop_) return;
            // Cleared under the lock before the folder is listed again, so a message spooled from
            // here on sets it anew and is not missed.
            kicked_ = false;
        }
    }

    bool Stopping() {
        std::lock_guard<std::mutex> hold(lock_);
        return stop_;
    }

    void Attempt(const std::string& name) {
        SpoolEntry entry;
        std::string why;
        // Stays in force when the file cannot be read: a damaged one goes to the failed ones
        // instead of being retried.
        Outcome outcome = Outcome::kPermanent;
        if (!spool_.Read(name, entry, why)) {
            why = "the spool file is damaged: " + why;
        } else {
            outcome = Send(settings_, entry, why);
        }
        std::string failure;
        // Failed attempts before this one, counted since this start.
        const auto known = retries_.find(name);
        // Counts this attempt too, so the first one is 1.
        const uint32_t attempts = (known != retries_.end() ? known->second.attempts : 0) + 1;
        switch (outcome) {
            case Outcome::kSent:
                retries_.erase(name);
                if (!spool_.Remove(name, failure)) Report(tools::DiagnosticLevel::kError, failure);
                Tell(entry, DeliveryOutcome::Kind::kSent, std::string(), std::chrono::milliseconds(0), attempts);
                return;
            case Outcome::kPermanent:
                retries_.erase(name);
                Report(tools::DiagnosticLevel::kError, "message " + name + " refused for good: " + why);
                if (!spool_.MoveToFailed(name, why, failure)) Report(tools::DiagnosticLevel::kError, failure);
                Tell(entry, DeliveryOutcome::Kind::kRefused, why, std::chrono::milliseconds(0), attempts);
                return;
            case Outcome::kTemporary: {
                Retry& retry = retries_[name];
                const uint32_t shift = std::min<uint32_t>(retry.attempts, 20);
                // The wait doubles with each failure up to maxRetry: with 1000 ms first and 5000
                // ms at most, it is 1000, 2000, 4000, then 5000. Capping the shift at 20 keeps it
                // in range however often a message fails.
                const std::chrono::milliseconds wait = std::min(settings_.maxRetry, std::chrono::milliseconds(settings_.firstRetry.count() << shift));
                retry.attempts++;
                retry.due = std::chrono::steady_clock::now() + wait;
                Report(tools::DiagnosticLevel::kWarning, "message " + name + " not sent (" + why + "); retry in " +
                                                             std::to_string(wait.count()) + " ms");
                Tell(entry, DeliveryOutcome::Kind::kRetried, why, wait, retry.attempts);
                return;
            }
        }
    }

    // Must be declared before spool_, which is built from its folder.
    const DeliverySettings settings_;
    const mail::Spool spool_;
    // Started in Start, not in the constructor: the lock, condition and flags it uses are declared
    // below and would not exist yet.
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;    // guarded by lock_
    bool kicked_ = false;  // guarded by lock_
    std::map<std::string, Retry> retries_;  // the thread's own
};

std::mutex g_lock;
std::unique_ptr<Delivery> g_delivery;  // guarded by g_lock

}  // namespace

// Takes the three words in any ASCII case. On false, out is left as it was.
bool ParseStartTls(std::string_view text, StartTls& out) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "never") out = StartTls::kNever;
    else if (lower == "try") out = StartTls::kTry;
    else if (lower == "require") out = StartTls::kRequire;
    else return false;
    return true;
}

// Accepts host, host:port, [address] and [address]:port; host and port are set only on success.
// "[::1]:2525" gives "::1" and 2525, and "mail.example" gives port 25.
bool ParseServerName(std::string_view text, std::string& host, uint16_t& port) {
    std::string_view h = text;
    std::string_view p;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) return false;
        h = text.substr(1, close - 1);
        const std::string_view after = text.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return false;
            p = after.substr(1);
            if (p.empty()) return false;
        }
        if (h.empty() || h.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) return false;
    } else {
        // Splits at the first colon, so an IPv6 address without brackets fails: "fe80::1" leaves
        // ":1" as the port, which is not all digits.
        const size_t colon = text.find(':');
        if (colon != std::string_view::npos) {
            h = text.substr(0, colon);
            p = text.substr(colon + 1);
            // A colon with nothing after it is refused, not taken as the default port.
            if (p.empty()) return false;
        }
        if (h.empty() || h.size() > 253 || !std::all_of(h.begin(), h.end(), IsHostChar) || h.front() == '-' ||
            h.front() == '.') {
            return false;
        }
    }
    uint32_t value = kDefaultSmtpPort;
    if (!p.empty()) {
        // At most five digits, so the conversion cannot overflow or throw; 99999 gets this far and
        // fails the range check.
        if (p.size() > 5 || p.find_first_not_of("0123456789") != std::string_view::npos) return false;
        value = static_cast<uint32_t>(std::stoul(std::string(p)));
        if (value == 0 || value > 65535) return false;
    }
    host = std::string(h);
    port = static_cast<uint16_t>(value);
    return true;
}

bool StartDelivery(const DeliverySettings& settings, std::string& why) {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_delivery) {
        why = "mail delivery runs already";
        return false;
    }
    auto delivery = std::make_unique<Delivery>(settings);
    if (!delivery->Start(why)) return false;
    // Stored only once it runs, so a failed start leaves nothing behind and can be tried again.
    g_delivery = std::move(delivery);
    return true;
}

void StopDelivery() {
    std::unique_ptr<Delivery> stopping;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        // Taken out under the lock but destroyed after it, since destroying joins the thread. A
        // listener on that thread that calls SpoolForDelivery needs g_lock, and joining with it
        // held would block both for good.
        stopping = std::move(g_delivery);
    }
    stopping.reset();
}

bool IsDeliveryRunning() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_delivery != nullptr;
}

void SetDeliveryListener(DeliveryListener listener) {
    DeliveryListener old;
    {
        std::lock_guard<std::mutex> hold(g_listenerLock);
        old = std::exchange(g_listener, std::move(listener));
    }
    // old (and what it holds) goes outside the lock.
}

bool SpoolForDelivery(const SpoolEntry& entry, std::string& why) {
    // Held while the file is written, so StopDelivery cannot take the delivery away in the middle.
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_delivery) {
        why = "mail delivery is not running";
        return false;
    }
    return g_delivery->Spool(entry, why);
}

}  // namespace mail
