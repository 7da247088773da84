/*
 * Decides whether an import may go ahead, asking the user only when its plan calls for it.
 * ConfirmImportPlan tests the plan with ImportPlanNeedsYes and shows the text of
 * ImportPlanQuestion. The conditions of that test also open the two sections of the text, so they
 * must change together, or a box could ask without saying why.
 */
#include "client/session/ConfirmImportPlan.h"

#include "client/session/DescribeImportPlan.h"
#include "client/session/TwImportReport.h"
#include "platform/gui/message_box.h"
#include "platform/gui/window.h"

namespace {

constexpr char kPlanQuestionHead[] = "Importing this file would act in your name.";
constexpr char kPlanToldHead[] = "Your server would send invitations, changes or cancels of your items to:";
constexpr char kPlanToldNames[] = "(named as the file names them)";
constexpr char kPlanRemovedHead[] = "It would remove from your calendar:";
constexpr char kPlanQuestion[] = "Import it?";

}  // namespace

bool ImportPlanNeedsYes(const TwImportPlan& plan) {
    return plan.CountNotices() > 0 || plan.Count(TwImportPlan::Action::kRemove) > 0;
}

std::string ImportPlanQuestion(const TwImportPlan& plan, const std::optional<TwTimeZone>& zone) {
    std::string text = kPlanQuestionHead;
    if (plan.CountNotices() > 0) {
        text += "\n\n" + std::string(kPlanToldHead) + " " + TwImportReport::Counted(plan.CountTold(), "people") + " " +
                kPlanToldNames + "\n" + DescribeTold(plan);
    }
    if (plan.Count(TwImportPlan::Action::kRemove) > 0) {
        text += "\n\n" + std::string(kPlanRemovedHead) + " " +
                TwImportReport::Counted(plan.Count(TwImportPlan::Action::kRemove), "items") + "\n" +
                DescribePlannedChanges(plan, zone, {TwImportPlan::Action::kRemove});
    }
    return text + "\n\n" + kPlanQuestion;
}

bool ConfirmImportPlan(const gui::Window& parent, const TwImportPlan& plan, const std::optional<TwTimeZone>& zone) {
    // A plan that only adds five items, with no notices, passes here without a box.
    if (!ImportPlanNeedsYes(plan)) return true;
    gui::MessageBox box(parent, gui::kMessageYesNo | gui::kMessageWarning, ImportPlanQuestion(plan, zone));
    box.SetTitle(std::string("Import - ") + gui::MessageBox::kDefaultTitle);
    // Only an explicit yes lets the import go on; every other answer counts as no.
    return box.Execute() == gui::kAnswerYes;
}
