#pragma once
// The measured results of an inspection item: what the measurement program
// (KWAT25) lists and writes back through the application server.
//
// The inspection program launches it with a condition in the measurement
// program's own fields and the place its result goes back to:
//
//   condition  " TZ001C = '3401' and  TZ002C = '20240001' and  TZ003C = '0001' and "
//              " TZ005C = '0001' and  TZ013C = 'Q002' and  TZC01C = '0001' "
//   target     ["QMSTB", "TB017", "TB001,TB002,TB003,TB014,TB004,TBC01"]
//
// The fields of the condition stand, in their order (TZ001C, TZ002C, TZ003C,
// TZ005C, TZ013C, TZC01C), for the key fields of the target in theirs. The
// condition is read by a grammar of its own (each field once, "=", a quoted
// literal, joined by "and"), never spliced into SQL; the only target is the
// measured value TB017 of the inspection items, keyed by their six key
// fields. The rows are the caller's company's only.
//
// The caller's rights are those of the user in the measurement program
// (SVRPOWER): listing needs the query right, writing the edit right, for a
// document of its creator's class where the rights follow the creator. The
// measured value of a confirmed or void document (TA014 "Y", "U" or "V")
// is not changed.
//
//   MeasuredResults m(db, who);
//   SqlResult rows = m.Rows(condition, target);
//   int written = m.Write(condition, target, 8.03);

#include "outside/appserver/NamedFunctions.h"
#include "outside/appserver/Session.h"
#include "outside/appserver/storage/Storage.h"

#include "platform/db/UserRights.h"

#include <string>
#include <vector>

namespace appserver {

// The measurement program, whose rights the caller uses.
inline constexpr const char* kMeasuredResultsProgram = "KWAT25";

// Where the measured value goes back to.
struct MeasuredTarget {
    std::string Table;
    std::string Field;
    std::vector<std::string> Keys;
};

// The values of the measurement program's condition, in the order of its
// fields; raises EServerRefused for any other text.
std::vector<std::string> ParseMeasuredCondition(const std::string& condition);

class MeasuredResults {
public:
    MeasuredResults(Storage& db, const Identity& who) : m_db(db), m_who(who) {}

    // The rows the condition names, by item: TB001, TB002, TB003, TB014,
    // TB004, TBC01, the item's name (ME002), its standard (TB013), upper and
    // lower limits (TB020, TB021) and the measured value (TB017).
    SqlResult Rows(const std::string& condition, const MeasuredTarget& target);
    // Writes value into the rows the condition names and answers how many
    // were written; the rows' save count and change stamps move on.
    int Write(const std::string& condition, const MeasuredTarget& target, double value);

private:
    // The WHERE text of the rows and its bound values, after checking the
    // target. Columns carry alias (with its dot); key answers the head's
    // key values in the head's key order.
    std::string Match(const std::string& condition, const MeasuredTarget& target, SqlParams& params,
        std::vector<std::string>& key, const std::string& alias);
    TUserRights Rights(std::string& groupList);

    Storage& m_db;
    Identity m_who;
};

} // namespace appserver
