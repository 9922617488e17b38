#pragma once
// The look-up catalogue: the numbered queries behind the validator's checks
// (CheckValue, QueryData) and the look-up windows (F2/F3), one row per
// (table code, query number, route) in the table SVRLOOKUP.
//
// Each row holds a read-only SELECT whose "?" placeholders take the caller's
// keys as its key map says ("1,2,1": first key, second key, first key
// again; "C": the session's company, so that every entry reading a
// company's rows reads the caller's company's only), and the names of the columns it answers, in the positions the
// callers read. The same pair may answer a check and a window differently
// (CMSMK 01 gives the name to a check, the code to a window), hence the route.
//
//   SqlResult r = RunLookup(db, "QMSME", "03", LookupRoute::Check, {"Q001", "1"}, "DEMO");
//   if (!r.Empty()) name = r.Rows[0][0].AsText();

#include "outside/appserver/storage/Storage.h"

#include <string>
#include <vector>

namespace appserver {

enum class LookupRoute : char {
    Check = 'C',  // CheckValue, LookupCodeValues, QueryData
    Window = 'W', // the look-up window's rows
};

struct LookupEntry {
    std::string TableCode;
    std::string QueryNo;
    LookupRoute Route = LookupRoute::Check;
    std::string Caption;
    std::string Columns; // comma list of the answer's column names
    std::string KeyMap;  // comma list of 1-based key positions, one per "?"
    std::string Sql;
};

// The catalogue this server ships with.
const std::vector<LookupEntry>& StandardLookups();

// Writes the standard catalogue into SVRLOOKUP (replacing rows of the same
// key), so that a site can add or adjust entries in the table itself.
void InstallLookupCatalogue(Storage& db);

// Runs the catalogued query with the caller's keys and company; missing keys
// read as "". The answer's columns carry the catalogued names. An unknown
// entry raises EDatabaseError.
SqlResult RunLookup(Storage& db, std::string_view tableCode, std::string_view queryNo, LookupRoute route,
    const std::vector<std::string>& keys, std::string_view companyID);

} // namespace appserver
