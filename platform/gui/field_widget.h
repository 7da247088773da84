// Inside the layer: the widget of a numeric, date or time field. It keeps
// the value apart from the text shown, so a text the user is typing never
// counts until it is taken, and a refused one gives way to the value again.
#pragma once

#include <QLineEdit>

#include <cstdint>
#include <functional>

#include "platform/gui/international.h"
#include "platform/gui/window.h"

class QCalendarWidget;

namespace gui {

// The last time a time field takes, and 24:00, which only a field allowed
// the end of the day takes (its maximum raised to it).
constexpr int64_t kLastFieldTime = 23595999;
constexpr int32_t kEndOfDayTime = 24000000;

class FieldWidget : public QLineEdit {
public:
    FieldWidget(WindowKind kind, QWidget* parent);

    // Takes the entry text: true when it became the value (or emptied the field).
    bool Take(const QString& text);
    // Takes a typed entry not taken yet; the window bridge calls it as the
    // focus leaves, before the field's windows hear it (QLineEdit would
    // take it only after them).
    void TakePending();
    // Shows the value (or nothing) as the field's text.
    void ShowValue();
    void SetValue(int64_t value);
    void SetEmpty();
    // Date fields: shows the calendar below the field, on the value's day,
    // or while empty on the reference date's month.
    void OpenCalendar();

    WindowKind kind;
    int64_t value = 0;
    bool empty = true;
    bool option = false;
    bool edited = false;  // an entry was taken since the program last set the field
    int64_t minimum;
    int64_t maximum;
    bool optionA = false;  // date: the calendar shows week numbers
    bool optionB = false;  // date: the field shows the long date
    International international;
    QCalendarWidget* calendar = nullptr;  // date fields only; a child popup
    int64_t reference = 0;                // date: the month the calendar opens on while empty
    std::function<void()> modified;       // runs after an entry was taken
    std::function<void()> picked;         // date: runs after a day picked in the calendar was taken

private:
    bool Parse(const QString& text, int64_t& result) const;
};

}  // namespace gui
