// The typical stored event of the storage benchmark (title, location, start
// and end, an owner and three participants, a weekly rule with an end date
// and one exception), its bytes in our object stream, and the same fields in
// a flat record with a hand-written length-prefixed codec: the floor that our
// object stream is measured against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/items/TwEvent.h"

namespace storage_bench {

// The uid of event number index (all of one width).
std::string TypicalUid(uint32_t index);

// Fills a default event with the typical values of event number index. Every
// index gives the same stored size (the uid has a fixed width).
void FillTypicalEvent(TwEvent& event, uint32_t index);

// The change form of event against a default event, as the stored container
// writes it.
std::vector<uint8_t> EncodeOurs(const TwEvent& event, const TwEvent& base);

struct FlatParticipant {
    uint8_t updateCalendar = 0;
    std::u16string type;
    std::u16string address;
    std::u16string notes;
    std::u16string name;
    uint16_t role = 0;
    uint16_t state = 0;
    bool hasResourceUid = false;
    std::u16string resourceUid;

    bool operator==(const FlatParticipant&) const = default;
};

struct FlatRecurrency {
    uint16_t type = 0;
    uint16_t frequency = 0;
    uint8_t onlyWeekDays = 0;
    uint8_t byWeekDay = 0;
    std::vector<uint16_t> weekDays;
    bool hasEndDate = false;
    uint32_t endDate = 0;
    std::vector<uint32_t> exceptions;
    uint16_t dayOfMonth = 0;
    uint16_t month = 0;
    uint16_t weekDay = 0;
    uint16_t weekNumber = 0;

    bool operator==(const FlatRecurrency&) const = default;
};

// The event's fields that the typical event sets (dates as their packed
// numbers), texts in UTF-16 as our objects hold them.
struct FlatEvent {
    std::u16string uid;
    uint32_t lastModifiedDate = 0;
    int32_t lastModifiedTime = 0;
    std::u16string title;
    std::u16string location;
    uint32_t startDate = 0;
    int32_t startTime = 0;
    uint32_t endDate = 0;
    int32_t endTime = 0;
    uint16_t busyType = 0;
    FlatParticipant owner;
    std::vector<FlatParticipant> participants;
    std::vector<FlatRecurrency> recurrencies;

    bool operator==(const FlatEvent&) const = default;
};

FlatEvent ToFlat(const TwEvent& event);
// Little-endian numbers, texts as UTF-8 behind a 16-bit byte count (as our
// stream stores them), lists behind a 16-bit count.
void EncodeFlat(const FlatEvent& event, std::vector<uint8_t>& out);
// False on bytes that run short or counts and texts that do not fit; out is
// then partly filled.
bool DecodeFlat(const uint8_t* data, size_t size, FlatEvent& out);

}  // namespace storage_bench
