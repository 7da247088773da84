// What an import would do to a calendar, gathered by a vCalendar import that
// stores nothing (TwVCalendar::Plan): the items it would add, replace,
// remove or answer and those it refuses with why, and whom the server would
// tell in the user's name (the participants of the user's own items it
// adds, changes or removes). A caller shows it and asks before the real
// import. Each list keeps its first entries and counts the rest, so a plan
// costs no more than a screenful whatever the import holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

class TwImportPlan {
public:
    enum class Action : uint8_t { kAdd, kReplace, kRemove, kAnswer, kRefuse };
    static constexpr size_t kActionCount = 5;
    // The methods an item comes with.
    static constexpr int16_t kRequest = 1;
    static constexpr int16_t kReply = 2;
    static constexpr int16_t kCancel = 3;

    // Someone an item names: its organiser, or the participant answering.
    struct Person {
        binding::UString name;
        binding::UString address;
        binding::UString calendarUrl;
    };

    struct Item {
        Action action = Action::kAdd;
        int16_t method = kRequest;
        binding::UString uid;
        // The import's title, start and end (UTC); a removal's are the
        // stored item's.
        binding::UString title;
        std::optional<tools::DateTime> start;
        std::optional<tools::DateTime> end;
        // A replacement's stored title, start and end.
        binding::UString storedTitle;
        std::optional<tools::DateTime> storedStart;
        std::optional<tools::DateTime> storedEnd;
        // The organiser the import names, or who answers.
        Person who;
        uint16_t state = 0;  // an answer's
        bool own = false;    // an item the importing user organises
        std::string why;     // a refusal's reason

        // A replacement that gives the item another start or end.
        bool Moves() const { return start != storedStart || end != storedEnd; }
    };

    // Someone the server would tell: a participant with a calendar or an
    // address to update.
    struct Told {
        binding::UString name;
        binding::UString calendarUrl;
    };

    // Items listed of each action; the others are counted.
    static constexpr size_t kMaxItems = 20;
    // People listed; the distinct ones past it are counted up to
    // kMaxToldCounted, the notices all.
    static constexpr size_t kMaxTold = 20;
    static constexpr size_t kMaxToldCounted = 10000;

    void Add(Item item);
    // One notice to who (by calendar URL) about an item of the user's own.
    void AddTold(const binding::UString& name, const binding::UString& calendarUrl);

    uint32_t Count(Action action) const { return counts_[static_cast<size_t>(action)]; }
    // Items that would change the calendar (all but refusals).
    uint32_t CountChanges() const;
    // The first items of an action.
    const std::vector<Item>& GetItems(Action action) const { return items_[static_cast<size_t>(action)]; }
    // True when some replacement moves its item.
    bool AnyMoves() const { return moves_; }

    const std::vector<Told>& GetTold() const { return told_; }
    // Distinct people told (counted up to kMaxToldCounted), and notices.
    size_t CountTold() const { return toldSeen_.size(); }
    uint32_t CountNotices() const { return notices_; }

private:
    uint32_t counts_[kActionCount] = {};
    std::vector<Item> items_[kActionCount];
    bool moves_ = false;
    std::vector<Told> told_;
    std::unordered_set<std::u16string> toldSeen_;
    uint32_t notices_ = 0;
};
