// The texts of an import plan (TwImportPlan) that the boxes asking before an
// import acts show: each change or refusal on a line of its own naming the
// item, its times in the calendar's zone and who the import says organises
// or answers it, and the people the server would tell. Lists stop where the
// plan stopped keeping entries; the rest is counted.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>

#include "core/items/TwTimeZone.h"
#include "core/vcal/TwImportPlan.h"

// zone: the calendar's, which its times are shown in; UTC when none.
std::string DescribePlannedItem(const TwImportPlan::Item& item, const std::optional<TwTimeZone>& zone);
// "- " and the item for each change of the actions kept, then a line
// counting the others of each.
std::string DescribePlannedChanges(const TwImportPlan& plan, const std::optional<TwTimeZone>& zone,
                                   std::initializer_list<TwImportPlan::Action> actions = {
                                       TwImportPlan::Action::kAdd, TwImportPlan::Action::kReplace,
                                       TwImportPlan::Action::kRemove, TwImportPlan::Action::kAnswer});
// The refusals the same way, each with its reason.
std::string DescribePlannedRefusals(const TwImportPlan& plan, const std::optional<TwTimeZone>& zone);
// Who the server would tell, each with the name the import gives and the
// calendar or address it goes to, then a count of the others.
std::string DescribeTold(const TwImportPlan& plan);
// A person as an import names one: name, address and calendar.
std::string DescribePerson(const TwImportPlan::Person& person);
