// Draws the work-time dialog (form 342) on a user's week for docs/screens:
// work_time_grab OUT.png. Offscreen, at the tests' font.
#include <string>

#include "client/explorer/TwWorkTimeBlock.h"
#include "client/explorer/TwWorkTimeDialog.h"
#include "client/forms/TwControlFactory.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/diagnostics.h"

// Builds a five-day week, passes it through a work-time block and draws the dialog on the
// resulting list into the PNG named by the only argument. Exit code 2 means wrong arguments, 1 no
// picture.
int main(int argc, char** argv) {
    if (argc != 2) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "work_time_grab", "usage: work_time_grab OUT.png");
        return 2;
    }
    gui::test::Enable();
    RegisterFormControlCreators();
    CreateResourceManager();
    bool grabbed = false;
    {
        TwTimeModifierList stored;
        // Only the hours depend on the day: days 1 to 4 get 9:00 to 17:30, day 5 gets 8:00 to
        // 14:30.
        for (uint16_t day = 1; day <= 5; ++day) {
            TwTimeModifier entry;
            entry.Type = 1;
            entry.WeekDay = day;
            entry.StartTime = tools::Time(day == 5 ? 8 : 9, 0);
            entry.EndTime = tools::Time(day == 5 ? 14 : 17, 30);
            (void)stored.Append(entry);
        }
        TwWorkTimeBlock block;
        block.Load(stored);
        // The dialog gets the list as the block returns it, not the stored one; declared first, it
        // outlives the dialog.
        TwTimeModifierList list = block.GetList();
        TwWorkTimeDialog dialog(gui::Window(), list);
        if (dialog.Show([](int16_t) {})) {
            grabbed = gui::test::Grab(dialog.GetWindow(), argv[1]);
            dialog.End(0);
        }
    }
    if (!grabbed) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "work_time_grab", std::string("cannot write ") + argv[1]);
        return 1;
    }
    return 0;
}
