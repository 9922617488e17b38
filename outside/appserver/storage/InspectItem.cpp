/*
 * Turns an arrival quantity into inspection rows: InspectItem reads the item's QMSMG rows and
 * gives each a sample size with accept and reject numbers, asking PlanFor when the row fixes no
 * size. PlanFor picks one QMSMJ row and passes its level and AQL to the sampling tables. Without a
 * plan, the row keeps the whole quantity with Ac 0 and Re 1.
 */
#include "outside/appserver/storage/InspectItem.h"

#include "outside/appserver/storage/Sampling.h"

#include <algorithm>
#include <optional>

namespace appserver {

namespace {

// Level and AQL for one inspection item: the most specific plan row.
std::optional<SamplingPlan> PlanFor(Storage& db, const std::string& item, const std::string& code,
    const std::string& grade, double quantity)
{
    // The item outranks the inspection code in the sort: a row (item, '******') beats a row
    // ('****', code).
    SqlResult r = db.Query("SELECT MJ003, MJ004, MJ005, MJ006 FROM QMSMJ WHERE (MJ001 = ? OR MJ001 = '****') AND "
                           "(MJ002 = ? OR MJ002 = '******') ORDER BY CASE WHEN MJ001 = '****' THEN 1 ELSE 0 END, "
                           "CASE WHEN MJ002 = '******' THEN 1 ELSE 0 END LIMIT 1",
        {item, code});
    if (r.Empty())
        return std::nullopt;
    const SqlRow& p = r.Rows[0];
    std::optional<InspectionLevel> level = ParseInspectionLevel(p[0].AsText());
    double aql = grade == "CR" ? p[1].AsDouble() : grade == "MA" ? p[2].AsDouble() : p[3].AsDouble();
    if (!level || aql <= 0)
        return std::nullopt;
    return NormalSinglePlan(quantity, *level, aql);
}

} // namespace

std::vector<SqlRow> InspectItem(Storage& db, const std::string& item, double quantity, const std::string& method,
    const std::string& /*supplier: plans do not depend on the supplier*/)
{
    std::vector<SqlRow> rows;
    // Written as !(quantity > 0) so that a NaN quantity also yields no rows, besides zero and
    // negative ones.
    if (method == "0" || !(quantity > 0))
        return rows;
    SqlResult items = db.Query(
        "SELECT G.MG004, G.MG011, G.MG005, G.MG006, G.MG002, G.MG003, G.MG012, G.MG008, G.MG009, G.MG010, G.MG007 "
        "FROM QMSMG G WHERE G.MG001 = ? OR (G.MG001 = '****' AND NOT EXISTS (SELECT 1 FROM QMSMG S "
        "WHERE S.MG001 = ? AND S.MG004 = G.MG004)) ORDER BY G.MG013, G.MG004",
        {item, item});
    for (const SqlRow& g : items.Rows) {
        double sample = quantity;
        int ac = 0, re = 1;
        double fixed = g[1].AsDouble();
        if (method != "4") {
            if (fixed > 0) {
                // A fixed size of 5 on an arrival of 3 samples 3; Ac and Re stay 0 and 1.
                sample = std::min(fixed, quantity);
            } else if (auto plan = PlanFor(db, item, g[0].AsText(), g[2].AsText(), quantity)) {
                sample = plan->SampleSize;
                ac = plan->Ac;
                re = plan->Re;
            }
        }
        rows.push_back({g[0], sample, g[2], ac, re, g[3], g[4], g[5], g[6], g[7], g[8], g[9], g[10]});
    }
    return rows;
}

} // namespace appserver
