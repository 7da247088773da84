// An entry field that holds one value or nothing: the base of the numeric,
// date and time fields. The user's entry is taken when the user leaves the
// field or presses Return; an entry the field cannot hold (not a value, out
// of range) is refused: the field keeps the value it had, shows it again
// and beeps. It never wraps or cuts a value into range.
#pragma once

#include <functional>
#include <string_view>

#include "platform/gui/window.h"

namespace gui {

class Field : public Window {
public:
    Field() = default;
    // A handle on window when it is a numeric, date or time field; empty otherwise.
    static Field From(const Window& window);

    bool IsEmpty() const;
    // Empties the field; GetValue of an empty field answers 0.
    void SetEmpty();
    // True once an entry was taken (the user's, or Enter) since the program
    // last set the value or emptied the field; a refused entry changes nothing.
    bool IsEdited() const;
    // With the option on, the user may empty the field (an empty entry is
    // taken); with it off an empty entry is refused. Off at first.
    void SetOption(bool on);
    bool GetOption() const;

    // Runs after an entry was taken: the user's (typed, or a date picked
    // from the calendar) or Enter's; not when the program sets the value.
    void SetModifyHandler(std::function<void()> handler);

    // Takes text as if the user had typed it and left the field; false when
    // the field refused it (it then keeps its value and beeps).
    [[nodiscard]] bool Enter(std::string_view text);

protected:
    explicit Field(const Window& window) : Window(window) {}
};

}  // namespace gui
