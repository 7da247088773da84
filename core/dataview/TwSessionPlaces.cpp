/*
 * Counts open sessions per account and per address in two maps under one mutex. Take checks the
 * caps and raises the counts within one lock, so two threads cannot both get the last place. The
 * ticket remembers the keys it was counted under, and its Release hands them to Give, which lowers
 * the same counts. A ticket keeps a bare pointer, so this object must outlive the tickets that
 * hold places.
 */
#include "core/dataview/TwSessionPlaces.h"

#include <utility>

namespace {

size_t CountIn(const std::map<std::string, size_t>& counts, const std::string& key) {
    const auto found = counts.find(key);
    return found == counts.end() ? 0 : found->second;
}

void Lower(std::map<std::string, size_t>& counts, const std::string& key) {
    const auto found = counts.find(key);
    if (found == counts.end()) return;
    // Erasing at zero keeps the map to keys with open sessions.
    if (--found->second == 0) counts.erase(found);
}

}  // namespace

TwSessionPlaces::Ticket::Ticket(Ticket&& other) noexcept { *this = std::move(other); }

TwSessionPlaces::Ticket& TwSessionPlaces::Ticket::operator=(Ticket&& other) noexcept {
    if (this != &other) {
        // Gives back the place held so far while its keys are still here.
        Release();
        places_ = std::exchange(other.places_, nullptr);
        account_ = std::move(other.account_);
        address_ = std::move(other.address_);
    }
    return *this;
}

void TwSessionPlaces::Ticket::Release() {
    // Clearing places_ first makes a second Release, or the destructor after it, do nothing.
    if (TwSessionPlaces* places = std::exchange(places_, nullptr)) places->Give(account_, address_);
}

const char16_t* TwSessionPlaces::TextOf(Refusal refusal) {
    switch (refusal) {
        case Refusal::kServerFull:
            return u"the server serves the most clients it allows";
        case Refusal::kAccountFull:
            return u"this account has as many sessions open as it may; close one of them first";
        case Refusal::kAddressFull:
            return u"this address has as many sessions open as it may; close one of them first";
        case Refusal::kNone:
            break;
    }
    return u"";
}

TwSessionPlaces::Refusal TwSessionPlaces::Take(const Limits& limits, const std::string& account,
                                               const std::string& address, bool administrator, Ticket& ticket) {
    // Must precede the lock: Release reaches Give, which takes the same non-recursive mutex. A
    // reused ticket thus loses its old place even if Take then refuses.
    ticket.Release();
    std::lock_guard<std::mutex> hold(lock_);
    // With a cap of 32, the 32nd session counts 31 and enters; the 33rd counts 32 and is refused.
    if (CountIn(byAccount_, account) >= limits.perAccount) return Refusal::kAccountFull;
    if (!administrator && !address.empty() && CountIn(byAddress_, address) >= limits.perAddress) {
        return Refusal::kAddressFull;
    }
    ++byAccount_[account];
    if (!address.empty()) ++byAddress_[address];
    ticket.places_ = this;
    ticket.account_ = account;
    ticket.address_ = address;
    return Refusal::kNone;
}

void TwSessionPlaces::Give(const std::string& account, const std::string& address) {
    std::lock_guard<std::mutex> hold(lock_);
    Lower(byAccount_, account);
    if (!address.empty()) Lower(byAddress_, address);
}

size_t TwSessionPlaces::CountOfAccount(const std::string& account) {
    std::lock_guard<std::mutex> hold(lock_);
    return CountIn(byAccount_, account);
}

size_t TwSessionPlaces::CountOfAddress(const std::string& address) {
    std::lock_guard<std::mutex> hold(lock_);
    return CountIn(byAddress_, address);
}
