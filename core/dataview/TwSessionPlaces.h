// The places of logged-in remote sessions, so that no account or address
// takes those others need: one account holds at most its cap of sessions,
// and all accounts from one address at most that address's share.
// Administrators are held only to their account's cap (the client limit,
// with places of their own beyond it, is the remote offer's).
//
// A place is held by a Ticket, given back when it goes. Threads: any; lock_
// guards the counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

class TwSessionPlaces {
public:
    struct Limits {
        size_t perAccount = 32;
        size_t perAddress = 128;
    };

    // A place taken; it goes back when the ticket goes.
    class Ticket {
    public:
        Ticket() = default;
        Ticket(Ticket&& other) noexcept;
        Ticket& operator=(Ticket&& other) noexcept;
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        ~Ticket() { Release(); }
        bool Holds() const { return places_ != nullptr; }
        void Release();

    private:
        friend class TwSessionPlaces;
        TwSessionPlaces* places_ = nullptr;
        std::string account_;
        std::string address_;
    };

    // Why a session got no place (the server's client limit is told here
    // too); the text the client is told.
    enum class Refusal { kNone, kServerFull, kAccountFull, kAddressFull };
    static const char16_t* TextOf(Refusal refusal);

    // A place for a session of account from address (empty: not known), or
    // why there is none.
    Refusal Take(const Limits& limits, const std::string& account, const std::string& address, bool administrator,
                 Ticket& ticket);
    // Sessions held now: of an account, from an address.
    size_t CountOfAccount(const std::string& account);
    size_t CountOfAddress(const std::string& address);

private:
    void Give(const std::string& account, const std::string& address);

    std::mutex lock_;
    std::map<std::string, size_t> byAccount_;       // guarded by lock_
    std::map<std::string, size_t> byAddress_;       // guarded by lock_; administrators' too
};
