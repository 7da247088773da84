/*
 * Turns the entries of an import plan into lines of plain text. The public list functions go
 * through AddPlanListed, which words each item with DescribePlannedItem and adds a count of those
 * the plan did not keep; DescribeTold builds its list of people in the same shape. Times pass
 * through PlanTimeText, so the zone, or UTC without one, is applied in one place. Nothing here
 * changes the plan.
 */
#include "client/session/DescribeImportPlan.h"

#include <cctype>
#include <string_view>
#include <vector>

#include "client/session/FormatValueForDisplay.h"
#include "core/values/TwValueHolder.h"
#include "core/vcal/TwVCalendar.h"

namespace {

using binding::UString;

std::string PlanQuoted(const UString& title) { return "\"" + binding::Narrow(title) + "\""; }

// The time is taken by value, so the shift to local time stays in this copy. Without a zone it is
// left as it is and marked " UTC".
std::string PlanTimeText(tools::DateTime time, const std::optional<TwTimeZone>& zone) {
    if (zone) zone->ToLocalTime(time);
    TwValueHolder holder;
    InsertDateTime(holder, time);
    UString text;
    FormatValueForDisplay(text, UString(u"Events"), UString(u"StartDate"), holder);
    return binding::Narrow(text) + (zone ? "" : " UTC");
}

// "start to end", the end's date left out where it is the start's; less
// where the item has less.
std::string PlanSpan(const std::optional<tools::DateTime>& start, const std::optional<tools::DateTime>& end,
                     const std::optional<TwTimeZone>& zone) {
    if (!start && !end) return {};
    if (!start) return "until " + PlanTimeText(*end, zone);
    const std::string from = PlanTimeText(*start, zone);
    // An end equal to the start adds nothing, so a single time is shown.
    if (!end || *end == *start) return from;
    std::string to = PlanTimeText(*end, zone);
    // Dates and times are shown "date / time".
    const size_t cut = from.find(" / ");
    // The date and its separator are cut only when both texts share them. With "1.5.2024 / 10:00"
    // and "1.5.2024 / 11:00", cut is 8, the first 11 characters match, and the result is "1.5.2024
    // / 10:00 to 11:00". Without a separator the end stays whole.
    if (cut != std::string::npos && to.compare(0, cut + 3, from, 0, cut + 3) == 0) to.erase(0, cut + 3);
    return from + " to " + to;
}

// " (start to end)", nothing for an item without times.
std::string PlanTimes(const std::optional<tools::DateTime>& start, const std::optional<tools::DateTime>& end,
                      const std::optional<TwTimeZone>& zone) {
    const std::string span = PlanSpan(start, end, zone);
    return span.empty() ? span : " (" + span + ")";
}

// An answer's state as a word: "accepted".
std::string PlanStateWord(uint16_t state) {
    // The table has no length; a row with a null text ends it.
    for (const TwCodeMapping* row = TwVCalendar::ParticipantStateMappings; row->text != nullptr; ++row) {
        if (row->code != state) continue;
        std::string word = row->text;
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF.
        for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return word;
    }
    // A code the table lacks is still shown, by its number.
    return "state " + std::to_string(state);
}

// "- " and each item kept of action, then a line counting the others.
void AddPlanListed(std::string& text, const TwImportPlan& plan, TwImportPlan::Action action,
               const std::optional<TwTimeZone>& zone) {
    const std::vector<TwImportPlan::Item>& items = plan.GetItems(action);
    for (const TwImportPlan::Item& item : items) {
        // The text may already hold the lines of another action, so the break goes before an entry
        // and not after it.
        if (!text.empty()) text += "\n";
        text += "- " + DescribePlannedItem(item, zone);
        if (action == TwImportPlan::Action::kRefuse) text += ": " + item.why;
    }
    // Count covers all entries of the action, items only those kept: 60 counted and 50 kept end in
    // "... and 10 more".
    if (plan.Count(action) > items.size()) {
        text += "\n... and " + std::to_string(plan.Count(action) - items.size()) + " more";
    }
}

}  // namespace

// Joins what is known of the person: name A, address B and calendar C give "A <B> (C)", while B
// alone gives just "B". An address equal to the name is not repeated, and a person with nothing
// set reads "nobody".
std::string DescribePerson(const TwImportPlan::Person& person) {
    std::string text = binding::Narrow(person.name);
    const std::string address = binding::Narrow(person.address);
    if (!address.empty() && address != text) text += text.empty() ? address : " <" + address + ">";
    // A mail URL only repeats the address.
    const std::string url = binding::Narrow(person.calendarUrl);
    if (!url.empty() && url != "mailto:" + address) text += text.empty() ? url : " (" + url + ")";
    return text.empty() ? std::string("nobody") : text;
}

std::string DescribePlannedItem(const TwImportPlan::Item& item, const std::optional<TwTimeZone>& zone) {
    using Action = TwImportPlan::Action;
    // One filled field is enough. Without this test an item with no organiser would read
    // "organised by nobody".
    const bool named = !item.who.name.IsEmpty() || !item.who.address.IsEmpty() || !item.who.calendarUrl.IsEmpty();
    const std::string organiser = named ? ", organised by " + DescribePerson(item.who) : std::string();
    const std::string times = PlanTimes(item.start, item.end, zone);
    switch (item.action) {
        case Action::kAdd:
            return "add " + PlanQuoted(item.title) + times + organiser;
        // The stored title and times come first, since they are what the user knows; the new ones
        // follow only where they differ. A renamed and moved item reads: change "A" (old times),
        // titled "B" then, moving it to the new times.
        case Action::kReplace: {
            std::string text = "change " + PlanQuoted(item.storedTitle) + PlanTimes(item.storedStart, item.storedEnd, zone);
            if (item.title != item.storedTitle) text += ", titled " + PlanQuoted(item.title) + " then";
            if (item.Moves()) text += ", moving it to " + PlanSpan(item.start, item.end, zone);
            return text + organiser;
        }
        case Action::kRemove:
            return "remove " + PlanQuoted(item.title) + times + organiser;
        // Here who is the person answering, so the organiser clause is left out.
        case Action::kAnswer:
            return "take the answer \"" + PlanStateWord(item.state) + "\" of " + DescribePerson(item.who) + " into " +
                   PlanQuoted(item.title);
        case Action::kRefuse:
            // Named as the import gives it: who answers, or who organises.
            if (item.method == TwImportPlan::kReply) {
                return "the answer of " + DescribePerson(item.who) + " to " + PlanQuoted(item.title);
            }
            return (item.method == TwImportPlan::kCancel ? "the cancel of " : "") + PlanQuoted(item.title) + times +
                   organiser;
    }
    // Each case returns, so this is reached only by a value outside those listed.
    return {};
}

std::string DescribePlannedChanges(const TwImportPlan& plan, const std::optional<TwTimeZone>& zone,
                                   std::initializer_list<TwImportPlan::Action> actions) {
    std::string text;
    for (const TwImportPlan::Action action : actions) {
        // Refusals are passed over even when asked for, as DescribePlannedRefusals lists them. The
        // actions appear in the order given.
        if (action != TwImportPlan::Action::kRefuse) AddPlanListed(text, plan, action, zone);
    }
    return text;
}

std::string DescribePlannedRefusals(const TwImportPlan& plan, const std::optional<TwTimeZone>& zone) {
    std::string text;
    AddPlanListed(text, plan, TwImportPlan::Action::kRefuse, zone);
    return text;
}

std::string DescribeTold(const TwImportPlan& plan) {
    std::string text;
    for (const TwImportPlan::Told& told : plan.GetTold()) {
        if (!text.empty()) text += "\n";
        // The calendar is shown even beside a name, so the reader sees where the notice goes.
        text += "- " + (told.name.IsEmpty() ? std::string() : PlanQuoted(told.name) + " at ") + binding::Narrow(told.calendarUrl);
    }
    if (plan.CountTold() > plan.GetTold().size()) {
        text += "\n... and " + std::to_string(plan.CountTold() - plan.GetTold().size()) + " more";
    }
    return text;
}
