/*
 * Runs one place counter through a fixed sequence of session attempts, checks each answer, then
 * gives the tickets back and checks the counts again. The attempts share the counter, so the
 * answer expected in a row depends on the rows above it.
 */
#include "core/dataview/TwSessionPlaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Refusal = TwSessionPlaces::Refusal;

struct Attempt {
    const char* account;
    const char* address;
    bool administrator;
    Refusal expected;
};

// Limits: 2 sessions per account, 2 per address; administrators are held
// to their account's cap alone.
TEST(TwSessionPlacesTest, EachLimitRefusesWithItsOwnReason) {
    const TwSessionPlaces::Limits limits{2, 2};
    const std::vector<Attempt> attempts = {
        {"ann", "10.0.0.1", false, Refusal::kNone},
        {"ann", "10.0.0.2", false, Refusal::kNone},
        {"ann", "10.0.0.3", false, Refusal::kAccountFull},
        {"bob", "10.0.0.1", false, Refusal::kNone},
        {"cid", "10.0.0.1", false, Refusal::kAddressFull},
        {"cid", "10.0.0.4", false, Refusal::kNone},
        {"root", "10.0.0.1", true, Refusal::kNone},
        {"root", "10.0.0.1", true, Refusal::kNone},
        {"root", "10.0.0.1", true, Refusal::kAccountFull},
    };
    TwSessionPlaces places;
    std::vector<TwSessionPlaces::Ticket> held;
    for (const Attempt& a : attempts) {
        SCOPED_TRACE(std::string(a.account) + " from " + a.address);
        TwSessionPlaces::Ticket ticket;
        EXPECT_EQ(places.Take(limits, a.account, a.address, a.administrator, ticket), a.expected);
        EXPECT_EQ(ticket.Holds(), a.expected == Refusal::kNone);
        // Kept outside the loop: a ticket destroyed at the end of its pass would free the place
        // that later rows count on.
        if (ticket.Holds()) held.push_back(std::move(ticket));
    }
    // ann, bob and root twice make 4: administrators pass the address cap of 2 but still count
    // toward the address, while refused attempts add nothing.
    EXPECT_EQ(places.CountOfAddress("10.0.0.1"), 4u);
    // Tickets give their places back when they go.
    held.erase(held.begin());
    EXPECT_EQ(places.CountOfAccount("ann"), 1u);
    EXPECT_EQ(places.CountOfAddress("10.0.0.1"), 3u);
    held.clear();
    EXPECT_EQ(places.CountOfAccount("root"), 0u);
    EXPECT_EQ(places.CountOfAddress("10.0.0.1"), 0u);
}

}  // namespace
