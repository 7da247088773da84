/*
 * Fills the two tables that later lookups by name use: component patterns with their create
 * functions, and item type names with their content creators. The two Class() calls discard their
 * result and are made for their effect alone.
 */
#include "client/itemforms/RegisterItemForms.h"

#include "client/frame/TwComponentFactory.h"
#include "client/itemforms/TwClientEvent.h"
#include "client/itemforms/TwClientTask.h"
#include "client/itemforms/TwEmptyFormularContent.h"
#include "client/itemforms/TwFormular.h"
#include "client/itemforms/TwRecurringEventFormularContent.h"
#include "client/itemforms/TwSingleEventFormularContent.h"
#include "client/itemforms/TwTaskFormularContent.h"
#include "client/itemforms/TwUserFormularContent.h"
#include "client/session/TwItemTypeTable.h"

void RegisterItemForms() {
    RegisterComponentFactory(TwFormular::kPattern, &TwFormular::Create);
    RegisterComponentFactory(TwEmptyFormularContent::kPattern, &TwEmptyFormularContent::Create);
    (void)TwClientEvent::Class();
    (void)TwClientTask::Class();
    // The last registration of a name wins, so code that replaces one of these four types has to
    // register after this function has run.
    RegisterItemFormContent(TwTaskFormularContent::kTypeName, &TwTaskFormularContent::Create);
    RegisterItemFormContent(TwRecurringEventFormularContent::kTypeName, &TwRecurringEventFormularContent::Create);
    RegisterItemFormContent(TwSingleEventFormularContent::kTypeName, &TwSingleEventFormularContent::Create);
    RegisterItemFormContent(TwUserFormularContent::kTypeName, &TwUserFormularContent::Create);
}
