/*
 * Defines the shipped look-ups and runs them from the database. MakeLookups builds the entries
 * once for StandardLookups, InstallLookupCatalogue upserts them into SVRLOOKUP, and RunLookup
 * reads an entry back from that table, binds its parameters through KeyPositions and renames the
 * answer's columns. RunLookup never consults the built-in list, so an entry must be in the table
 * before it can be run. SQL text, key map and column list are tied together only by position, so a
 * change to one usually needs a change to the others.
 */
#include "outside/appserver/storage/LookupCatalogue.h"

#include <cctype>
#include <cstdlib>

namespace appserver {

namespace {

// Three things are spelled C in the entries below: this route constant, the table code "C", and
// the "C" of a key map, which stands for the session's company.
constexpr auto C = LookupRoute::Check;
constexpr auto W = LookupRoute::Window;

// "C" in a key map: the session's company, never a key the caller sends.
constexpr int kCompanyKey = -1;

// The totals an arrival line has behind it: per inspection batch, the last
// confirmed inspection that is not waiting for a re-inspection counts.
constexpr const char* kArrivalTotals =
    "SELECT A.TA001, A.TA002, A.TA003, SUM(A.TAC01) AS ACC, SUM(A.TA008) AS RET, SUM(A.TAC03) AS ACCP, "
    "SUM(A.TA041) AS RETP, SUM(A.TA025) AS SCR, SUM(A.TA042) AS SCRP, SUM(A.TA007) AS DES, SUM(A.TA031) AS DESP "
    "FROM QMSTA A WHERE A.COMPANY = ? AND A.TA014 = 'Y' AND A.TA011 <> '5' AND A.TA026 = (SELECT MAX(B.TA026) "
    "FROM QMSTA B WHERE B.COMPANY = A.COMPANY AND B.TA001 = A.TA001 AND B.TA002 = A.TA002 AND B.TA003 = A.TA003 AND B.TAC04 = A.TAC04 AND B.TA014 = 'Y') "
    "GROUP BY A.TA001, A.TA002, A.TA003";

// A document type the user may use: no user listed for the type, or the user.
constexpr const char* kTypeAllowed = "(NOT EXISTS (SELECT 1 FROM CMSMU U WHERE U.MU001 = Q.MQ001) OR "
                                     "EXISTS (SELECT 1 FROM CMSMU U WHERE U.MU001 = Q.MQ001 AND U.MU002 = ?))";

// In each entry the key map lists one position per "?" in the order the placeholders appear in the
// finished text, subqueries and appended fragments included. Moving a condition that holds a "?"
// therefore means reordering the map as well.
std::vector<LookupEntry> MakeLookups()
{
    std::vector<LookupEntry> e;
    auto add = [&](const char* table, const char* query, LookupRoute route, const char* caption, const char* columns,
                   const char* keyMap, std::string sql) {
        // Initialises LookupEntry by position, so the arguments must follow the order of its
        // fields; most are strings, and a swap would still compile.
        e.push_back({table, query, route, caption, columns, keyMap, std::move(sql)});
    };

    // Framework look-ups.
    add("ADMMB", "06", C, "program record", "MB002,MB003,MB004,MB005,MB006,MB007,MB008,MB009,MB010,MB011", "1",
        "SELECT MB002, MB003, MB004, MB005, MB006, MB007, MB008, MB009, MB010, MB011 FROM ADMMB WHERE MB001 = ?");
    add("NUMFD", "01", C, "number precision of a table's fields", "FD002,FD003,FD004", "1",
        "SELECT FD002, FD003, FD004 FROM NUMFD WHERE FD001 = ? ORDER BY FD002");
    // An item whose MB020 is null or empty answers no row at all, so an empty result covers both
    // an unknown item and one without a document.
    add("INVMB", "12", C, "document of an item", "MB020,MB021", "1",
        "SELECT MB020, MB021 FROM INVMB WHERE MB001 = ? AND MB020 IS NOT NULL AND MB020 <> ''");
    add("DOCUS", "01", C, "saved query scheme", "NCONDITION", "1,2,3",
        "SELECT NCONDITION FROM DOCUS WHERE NCONDITION = ? AND CREATOR = ? AND PROGRAMME = ?");
    add("F2LINK", "01", C, "look-up behind a user-defined field", "LK004,LK005", "1,2,3",
        "SELECT LK004, LK005 FROM F2LINK WHERE LK001 = ? AND LK002 = ? AND LK003 = ?");
    add("ADMMD", "03", C, "labels of a table's fields", "MD002,MD003,MD004", "1",
        "SELECT MD002, MD003, MD004 FROM ADMMD WHERE MD001 = ? ORDER BY MD002");
    add("ADMMD", "02", C, "label of a field", "MD003", "1,2", "SELECT MD003 FROM ADMMD WHERE MD001 = ? AND MD002 = ?");
    // Rows for the key and for '****' are both answered, as there is no LIMIT. Descending order
    // puts letters and digits ahead of asterisks in byte order, so the specific rows come first.
    add("ADMMQ", "02", C, "fields passed to the sign-off flow", "MQ002,MQ005,MT003,MT004,MT005,MT006", "1,2",
        "SELECT Q.MQ002, Q.MQ005, T.MT003, T.MT004, T.MT005, T.MT006 FROM ADMMQ Q "
        "JOIN ADMMT T ON T.MT001 = Q.MQ001 AND T.MT002 = Q.MQ002 "
        "WHERE Q.MQ001 = ? AND (Q.MQ002 = ? OR Q.MQ002 = '****') ORDER BY Q.MQ002 DESC, T.MT003");
    // ML001 is compared twice: with the session's company and with the caller's first key. A
    // caller naming another company thus finds nothing, instead of reading that company's queue.
    add("MLJOBQUE", "02", C, "document queued for sign-off", "ML003", "C,1,2,3",
        "SELECT ML003 FROM MLJOBQUE WHERE ML001 = ? AND ML001 = ? AND ML002 = ? AND ML003 = ?");
    add("QVZMA", "01", C, "user", "MA001,MA002", "1,C", "SELECT MA001, MA002 FROM QVZMA WHERE MA001 = ? AND MA003 = ?");
    add("QVZMA", "01", W, "用户", "用户代号,用户名称", "C",
        "SELECT MA001, MA002 FROM QVZMA WHERE MA003 = ? ORDER BY MA001");

    // Head rules.
    add("CMSMQ", "04", C, "inspection document type the user may use",
        "MQ002,MQ003,MQ004,MQ007,MQ005,MQ006,MQ001,MQ008", "1,2,3",
        std::string("SELECT Q.MQ002, Q.MQ003, Q.MQ004, Q.MQ007, Q.MQ005, Q.MQ006, Q.MQ001, Q.MQ008 FROM CMSMQ Q "
                    "WHERE Q.MQ001 = ? AND Q.MQ003 = ? AND ") +
            kTypeAllowed);
    // The empty key map matches a statement without placeholders; any keys the caller passes are
    // ignored.
    add("QMSMA", "01", C, "quality settings (one row for every document type)",
        "MA001,MA002,MA003,MA004,MA005,MA006,MA007,MA008,MA009,MA010,MA011", "",
        "SELECT MA001, MA002, MA003, MA004, MA005, MA006, MA007, MA008, MA009, MA010, MA011 FROM QMSMA LIMIT 1");
    // The company comes first in the map because the totals subquery, with its own "?", stands
    // before the WHERE clause. Keys 1 to 3 identify the line and key 4 is the wanted CD040. The
    // left joins keep a line that has no order, supplier or inspection yet, with COALESCE giving 0
    // or ''. The '' columns hold places, so that callers reading by index find later values where
    // they expect them.
    add("C", "30", C, "arrival line awaiting inspection",
        "CD004,CD005,CD006,CD007,CD008,C06,CD010,CD011,CD012,CD016,C11,CD018,CD019,C14,C15,CD022,CD023,CD024,CD025,"
        "CD026,CD027,CD028,CD029,C24,CD033,C26,C27,CC003,C29,CC005,C31,CC010,C33,C34,CD035,CC005C1,TD017C1,CD038,"
        "C39,C40,C41,TD017,TD029,TD025",
        "C,1,2,3,4",
        std::string("SELECT D.CD004, D.CD005, D.CD006, D.CD007, D.CD008, '', D.CD010, D.CD011, D.CD012, D.CD016, '', "
                    "COALESCE(T.ACC, 0), COALESCE(T.RET, 0), '', '', D.CD022, D.CD023, COALESCE(T.ACCP, 0), "
                    "COALESCE(T.RETP, 0), COALESCE(T.SCR, 0), COALESCE(T.SCRP, 0), COALESCE(T.DES, 0), "
                    "COALESCE(T.DESP, 0), '', D.CD033, '', '', H.CC003, '', H.CC005, '', H.CC010, '', '', D.CD035, "
                    "COALESCE(S.MA002, ''), COALESCE(M.MA002, ''), D.CD038, '', '', '', COALESCE(P.TD017, ''), "
                    "COALESCE(P.TD029, ''), COALESCE(P.TD025, '') "
                    "FROM ARVCD D JOIN ARVCC H ON H.CC001 = D.CD001 AND H.CC002 = D.CD002 "
                    "LEFT JOIN PORTD P ON P.TD001 = D.CD010 AND P.TD002 = D.CD011 AND P.TD003 = D.CD012 "
                    "LEFT JOIN PURMA S ON S.MA001 = H.CC005 LEFT JOIN PURMA M ON M.MA001 = P.TD017 "
                    "LEFT JOIN (") +
            kArrivalTotals +
            ") T ON T.TA001 = D.CD001 AND T.TA002 = D.CD002 AND T.TA003 = D.CD003 "
            "WHERE D.CD001 = ? AND D.CD002 = ? AND D.CD003 = ? AND D.CD040 = ?");
    // Window titles and column titles are the user's (Chinese) words; a line
    // whose whole quantity is inspected already is not offered.
    add("C", "32", W, "到货检验信息", "到货单别,到货单号,到货序号,品号,品名,到货数量", "C,1,2,2",
        std::string("SELECT D.CD001, D.CD002, D.CD003, D.CD004, D.CD005, D.CD008 FROM ARVCD D "
                    "JOIN CMSMQ Q ON Q.MQ001 = D.CD001 LEFT JOIN (") +
            kArrivalTotals +
            ") T ON T.TA001 = D.CD001 AND T.TA002 = D.CD002 AND T.TA003 = D.CD003 "
            "WHERE D.CD040 = 'Y' AND Q.MQ003 = '37' AND D.CD008 > COALESCE(T.ACC + T.RET + T.SCR + T.DES, 0) AND " +
            kTypeAllowed + " AND (? = '' OR D.CD001 = ?) ORDER BY D.CD001, D.CD002, D.CD003");
    // Keys {supplier, item, "****"} bind as supplier, item, "****", item: the second key is used
    // again in the sort, so the item's own row wins over the general one when both exist.
    add("PURMD", "01", C, "inspection method of a supplier's item (**** for any item)", "MD003", "1,2,3,2",
        "SELECT MD003 FROM PURMD WHERE MD001 = ? AND (MD002 = ? OR MD002 = ?) "
        "ORDER BY CASE WHEN MD002 = ? THEN 0 ELSE 1 END LIMIT 1");
    // The '' columns are fillers that keep the real ones at fixed indexes. A filler's name carries
    // its zero-based index: B14 is Rows[0][14], which leaves MB091 at 15 and MB145 at 19.
    add("INVMB", "02", C, "item",
        "MB001,MB002,MB003,MB004,MB005,MB006,B06,B07,B08,B09,B10,B11,MB010,MB011,B14,MB091,B16,B17,B18,MB145,MB077",
        "1",
        "SELECT MB001, MB002, MB003, MB004, MB005, MB006, '', '', '', '', '', '', MB010, MB011, '', MB091, '', '', "
        "'', MB145, MB077 FROM INVMB WHERE MB001 = ?");
    // Here the caller repeats the preferred value itself: the row equal to the third key sorts
    // first. If that key is missing it binds as "", and the two candidate rows may then tie,
    // leaving the choice between them open.
    add("C", "67", C, "sampling unit of an item (**** for every item)", "MC002,MC003", "1,2,3",
        "SELECT MC002, MC003 FROM QMSMC WHERE MC001 = ? OR MC001 = ? "
        "ORDER BY CASE WHEN MC001 = ? THEN 0 ELSE 1 END LIMIT 1");
    // MAX without GROUP BY would answer one row holding NULL when nothing matches. The HAVING
    // clause removes it, so a line without inspections gives an empty result that callers can test
    // with Empty().
    add("C", "68", C, "last inspection batch of an arrival line", "TAC04", "C,1,2,3",
        "SELECT MAX(TAC04) FROM QMSTA WHERE COMPANY = ? AND TA001 = ? AND TA002 = ? AND TA003 = ? HAVING COUNT(*) > 0");
    add("C", "69", C, "last inspection count of a batch", "TA026", "C,1,2,3,4",
        "SELECT MAX(TA026) FROM QMSTA WHERE COMPANY = ? AND TA001 = ? AND TA002 = ? AND TA003 = ? AND TAC04 = ? "
        "HAVING COUNT(*) > 0");
    // The newest confirmed inspection of the batch must itself have TA011 '5'. If count 1 has '5'
    // but a confirmed count 2 has another value, MAX(TA026) is 2 and no row is answered.
    add("C", "80", C, "quantities of a batch awaiting re-inspection",
        "TA008,TAC01,TA025,TA007,TA032,R05,TA041,TAC03,TA042,TA031,TA033", "C,1,2,3,4",
        "SELECT A.TA008, A.TAC01, A.TA025, A.TA007, A.TA032, '', A.TA041, A.TAC03, A.TA042, A.TA031, A.TA033 "
        "FROM QMSTA A WHERE A.COMPANY = ? AND A.TA001 = ? AND A.TA002 = ? AND A.TA003 = ? AND A.TAC04 = ? "
        "AND A.TA014 = 'Y' AND A.TA011 = '5' AND A.TA026 = (SELECT MAX(B.TA026) FROM QMSTA B "
        "WHERE B.COMPANY = A.COMPANY AND B.TA001 = A.TA001 AND "
        "B.TA002 = A.TA002 AND B.TA003 = A.TA003 AND B.TAC04 = A.TAC04 AND B.TA014 = 'Y')");
    add("CMSMK", "01", C, "employee with a status", "MK002,MK003,MK004", "1,2",
        "SELECT MK002, MK003, MK004 FROM CMSMK WHERE MK001 = ? AND MK004 = ?");
    // The status is key 1 here but key 2 in the check of the same number, so the two routes cannot
    // share a key list.
    add("CMSMK", "01", W, "员工信息", "员工代号,姓名", "1",
        "SELECT MK001, MK002 FROM CMSMK WHERE MK004 = ? ORDER BY MK001");
    add("CMSMC", "60", C, "warehouse", "MC002", "1", "SELECT MC002 FROM CMSMC WHERE MC001 = ?");
    add("CMSMC", "60", W, "仓库信息", "仓库代号,仓库名称", "", "SELECT MC001, MC002 FROM CMSMC ORDER BY MC001");
    // Nine fillers follow the first three columns, which puts MC010 at index 12; dropping one
    // would shift it.
    add("INVMC", "01", C, "item in a warehouse", "MC001,MC002,MC003,W03,W04,W05,W06,W07,W08,W09,W10,W11,MC010", "1,2",
        "SELECT MC001, MC002, MC003, '', '', '', '', '', '', '', '', '', MC010 FROM INVMC WHERE MC001 = ? AND MC002 = ?");
    add("CMSNI", "01", W, "库位信息", "库位代号,库位名称", "1",
        "SELECT NI002, NI003 FROM CMSNI WHERE NI001 = ? ORDER BY NI002");
    add("CMSNI", "02", C, "location of a warehouse", "NI002,NI003", "1,2",
        "SELECT NI002, NI003 FROM CMSNI WHERE NI001 = ? AND NI002 = ?");
    // Laid out like INVMC 01: nine fillers keep MA012 at index 12.
    add("PURMA", "01", C, "supplier", "MA001,MA002,MA003,P03,P04,P05,P06,P07,P08,P09,P10,P11,MA012", "1",
        "SELECT MA001, MA002, MA003, '', '', '', '', '', '', '', '', '', MA012 FROM PURMA WHERE MA001 = ?");
    // Serves to test whether a document exists: the full key is bound, and the answer only repeats
    // its first part.
    add("C", "93", C, "inspection document by key", "TA001", "C,1,2,3,4,5",
        "SELECT TA001 FROM QMSTA WHERE COMPANY = ? AND TA001 = ? AND TA002 = ? AND TA003 = ? AND TAC04 = ? AND TA026 = ?");

    // Body and defect rules.
    add("QMSME", "03", C, "inspection item of a type", "ME002,ME003,ME004,ME005,ME006,ME007,ME008,ME009", "1,2",
        "SELECT ME002, ME003, ME004, ME005, ME006, ME007, ME008, ME009 FROM QMSME WHERE ME001 = ? AND ME003 = ?");
    add("QMSME", "02", C, "inspection item", "ME002", "1", "SELECT ME002 FROM QMSME WHERE ME001 = ?");
    add("QMSME", "04", W, "检验项目信息", "检验编号,检验名称", "1,2",
        "SELECT ME001, ME002 FROM QMSME WHERE ME003 = ? AND ME007 = ? ORDER BY ME001");
    // The item's own inspection items, then the generic ones (****) it has no
    // own row for; keys [type, item, "****", result type, ...] as the F3
    // window sends them.
    add("QMSMG", "01", W, "品号检验项目",
        "检验编号,检验名称,缺点等级,检验标准说明,合格判定项目,检验结果类型,标准合格上限,标准合格下限,计算公式,类型,"
        "抽样数量,累计破坏数量", "1,2,4,1,3,4,2",
        "SELECT G.MG004, E.ME002, G.MG005, G.MG006, G.MG007, G.MG003, G.MG008, G.MG009, G.MG010, G.MG002, G.MG011, "
        "G.MG012 FROM QMSMG G JOIN QMSME E ON E.ME001 = G.MG004 WHERE (G.MG002 = ? AND G.MG001 = ? AND G.MG003 = ?) "
        "OR (G.MG002 = ? AND G.MG001 = ? AND G.MG003 = ? AND NOT EXISTS (SELECT 1 FROM QMSMG S "
        "WHERE S.MG001 = ? AND S.MG004 = G.MG004)) ORDER BY G.MG013, G.MG004");
    // The table code is just the name callers use; the rows come from QMSMN. Key 7 is the
    // inspection code, key 1 the item, key 2 the general item, and key 3 the item whose own rows
    // for that code suppress the general ones. Keys 4 to 6 are not read.
    add("QMSMI", "01", W, "文字型检验结果", "检验编号,检验结果,判定", "7,1,7,2,3,7",
        "SELECT R.MN002, R.MN003, R.MN004 FROM QMSMN R WHERE R.MN002 = ? AND (R.MN001 = ? OR (R.MN002 = ? AND "
        "R.MN001 = ? AND NOT EXISTS (SELECT 1 FROM QMSMN S WHERE S.MN001 = ? AND S.MN002 = ?))) ORDER BY R.MN003");
    add("QMSMH", "01", C, "defect reason", "MH002", "1", "SELECT MH002 FROM QMSMH WHERE MH001 = ?");
    add("QMSMH", "01", W, "不良原因信息", "不良原因编号,原因说明", "", "SELECT MH001, MH002 FROM QMSMH ORDER BY MH001");

    // Re-inspection copy.
    add("C", "88", C, "head of a source inspection", "TA005,TA006,TA009,TA010,TA012,TA015,TA028", "C,1,2,3,4,5",
        "SELECT TA005, TA006, TA009, TA010, TA012, TA015, TA028 FROM QMSTA "
        "WHERE COMPANY = ? AND TA001 = ? AND TA002 = ? AND TA003 = ? AND TAC04 = ? AND TA026 = ?");
    add("C", "89", C, "items of a source inspection",
        "TB004,TB005,TB006,TB007,TB008,TB012,TB013,TB015,TB016,TB019,TB020,TB021,TB022,TB023", "C,1,2,3,4,5",
        "SELECT TB004, TB005, TB006, TB007, TB008, TB012, TB013, TB015, TB016, TB019, TB020, TB021, TB022, TB023 "
        "FROM QMSTB WHERE COMPANY = ? AND TB001 = ? AND TB002 = ? AND TB003 = ? AND TBC01 = ? AND TB014 = ? ORDER BY TB004");
    add("C", "54", W, "到货检验单信息", "到货单别,到货单号,到货序号,检验批次,次数,单据日期", "C",
        "SELECT TA001, TA002, TA003, TAC04, TA026, TA019 FROM QMSTA WHERE COMPANY = ? AND TA014 = 'Y' AND TA011 = '5' "
        "ORDER BY TA001, TA002, TA003, TAC04, TA026");
    // Applies the same company, TA014 and TA011 conditions as the window C 54, so a typed key
    // passes exactly when that window would list it.
    add("C", "70", C, "inspection that may be re-inspected", "TA001", "C,1,2,3,4,5",
        "SELECT TA001 FROM QMSTA WHERE COMPANY = ? AND TA001 = ? AND TA002 = ? AND TA003 = ? AND TAC04 = ? AND TA026 = ? "
        "AND TA014 = 'Y' AND TA011 = '5'");
    return e;
}

// The key positions of a key map; the session's company stands as 0.
std::vector<int> KeyPositions(std::string_view map)
{
    std::vector<int> out;
    std::size_t i = 0;
    while (i < map.size()) {
        std::size_t end = map.find(',', i);
        if (end == std::string_view::npos)
            end = map.size();
        // Copied into a string because atoi needs a terminated text, which a slice of a
        // string_view does not have.
        std::string item(map.substr(i, end - i));
        // kCompanyKey is negative so that it cannot be confused with a 1-based position, nor with
        // the 0 that atoi returns for text that is not a number.
        if (item == "C")
            out.push_back(kCompanyKey);
        else if (!item.empty())
            out.push_back(std::atoi(item.c_str()));
        // Steps over the comma. After the last item this gives size + 1, which ends the loop; an
        // empty map never enters it and yields no parameters.
        i = end + 1;
    }
    return out;
}

} // namespace

const std::vector<LookupEntry>& StandardLookups()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; the language makes this first initialisation thread-safe.
    static const std::vector<LookupEntry> entries = MakeLookups();
    return entries;
}

void InstallLookupCatalogue(Storage& db)
{
    // Conflicts are judged on table code, query number and route. Entries a site added under other
    // keys survive a new installation, while its edits to a shipped key are overwritten. The
    // values passed below must keep the order of this column list.
    std::string sql = db.UpsertStatement("SVRLOOKUP",
        {"TABLE_CODE", "QUERY_NO", "ROUTE", "SQL_TEXT", "COLUMN_LIST", "KEY_MAP", "CAPTION"},
        {"TABLE_CODE", "QUERY_NO", "ROUTE"});
    for (const auto& e : StandardLookups()) {
        db.Execute(sql, {e.TableCode, e.QueryNo, std::string(1, static_cast<char>(e.Route)), e.Sql, e.Columns, e.KeyMap,
                            e.Caption});
    }
}

SqlResult RunLookup(Storage& db, std::string_view tableCode, std::string_view queryNo, LookupRoute route,
    const std::vector<std::string>& keys, std::string_view companyID)
{
    SqlResult entry = db.Query("SELECT SQL_TEXT, COLUMN_LIST, KEY_MAP FROM SVRLOOKUP "
                               "WHERE TABLE_CODE = ? AND QUERY_NO = ? AND ROUTE = ?",
        {std::string(tableCode), std::string(queryNo), std::string(1, static_cast<char>(route))});
    if (entry.Empty()) {
        throw EDatabaseError("No look-up " + std::string(tableCode) + "/" + std::string(queryNo) + " (" +
            std::string(1, static_cast<char>(route)) + ") is defined");
    }
    const SqlRow& row = entry.Rows[0];
    SqlParams params;
    for (int position : KeyPositions(row[2].AsText())) {
        if (position == kCompanyKey) {
            params.emplace_back(std::string(companyID));
            continue;
        }
        // A position beyond the caller's keys, or below 1, still binds "", so the parameter count
        // keeps matching the map. With two keys, the map "1,2,3" binds the third placeholder as
        // "".
        bool present = position >= 1 && static_cast<std::size_t>(position) <= keys.size();
        params.emplace_back(present ? keys[static_cast<std::size_t>(position - 1)] : std::string());
    }
    SqlResult result = db.Query(row[0].AsText(), params);
    std::string list = row[1].AsText();
    std::size_t c = 0, i = 0;
    // Names are given from left to right until the list or the columns run out; columns beyond the
    // list keep the database's names. For "MC002,MC003", i goes 0, 6, 12 and stops past the length
    // of 11.
    while (i <= list.size() && c < result.Columns.size()) {
        std::size_t end = list.find(',', i);
        if (end == std::string::npos)
            end = list.size();
        result.Columns[c++].Name = list.substr(i, end - i);
        i = end + 1;
    }
    return result;
}

} // namespace appserver
