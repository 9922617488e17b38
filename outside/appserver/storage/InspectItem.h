#pragma once
// The named server function InspectItem: the inspection items to generate
// for an arrival of an item, each with its sample size and accept/reject
// numbers.
//
//   auto rows = InspectItem(db, "P1001", 1000, "2", "****");
//   // rows[i]: code, sample size, grade, Ac, Re, standard, type, result type,
//   //          destroy flag, upper, lower, formula, decisive flag
//
// The items are the item's own inspection items (QMSMG) and the generic
// ones (item "****") it has no own row for. A fixed sample size of the row
// wins; otherwise the inspection plan (QMSMJ: item and inspection item, or
// "****" / "******" for any) gives the level and the AQL of the row's defect
// grade, and the normal single-sampling tables give the plan. Method "0"
// (exempt) generates nothing, "4" (full inspection) samples the whole
// quantity; the reduced and tightened methods use the normal plans too.

#include "outside/appserver/storage/Storage.h"

#include <string>
#include <vector>

namespace appserver {

std::vector<SqlRow> InspectItem(Storage& db, const std::string& item, double quantity, const std::string& method,
    const std::string& supplier);

} // namespace appserver
