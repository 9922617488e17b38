#pragma once
// The named server functions: what the host's counter service runs for
// GETCOUNTER(Name, Params, ...) and the module's own server calls reach
// through the application server's members.
//
// Each function takes its arguments as the callers pack them (one Variant
// array) and answers in the shape the callers read:
//
//   "SimpleSql" [query, column list(, database, "N")]  rows of the listed columns, Empty for none
//                                                      (the session's company's rows only; ServerSelect.h)
//   "UnitConvert" [item, quantity, from, to]           [converted quantity]
//   "QtyAdd" [item, a, b, "c,d,e"]                     a + b + c + d + e, rounded to the quantity digits
//   "Calendar" ["1", YYYYMMDD, days]                   YYYYMMDD of the date plus the days
//   "InspectItem" [item, quantity, method, supplier]   rows of 13 values (InspectItem.h)
//   "GetUserDefine" [company, user, program, section]  "<Section><Key>value</Key>...</Section>" or Empty
//   "SetUserDefine" [company, user, scope, path, value]
//   "INSERTMLJOB" [job]                                0 queued, 1 already queued, 2 no sign-off flow
//   "GetMLApprove" [user, flow, condition, "936"]      the approval status XML
//   "CallWebService" [url, method, request, "N"]       a Response document with the opinion page's URL
//   "RecordMLApprove" [program, keys, "Y"|"N"(, next)] the caller's decision of a sign-off step
//                                                      (the four: SignOff.h)
//   "QueryUDFData" [code, "", database, "N", inputs]   [[value]]
//   "TransactionSQL" [[statement], ""]                 runs the attachment delete, nothing else
//   "GetMessage" [kind, code(, language(, args))]      the coded message text
//   "GetMessages" [(language)]                         every coded message text of the language:
//                                                      rows [kind, code, text] ("T" texts are the "E" ones)
//   "GetSysInfo" [company]                             [2 x n] names and values
//   "ReportDocument" [program, [head key values]]      [[head values], item rows] of one inspection
//                                                      document, for its report (query right needed):
//                                                      the values of kReportHeadColumns, each item
//                                                      row those of kReportItemColumns and its defect
//                                                      rows (kReportDefectColumns) last
//   "ReportPrinted" [program, [head key values]]       the document's print count (TA013) after one
//                                                      more print, counted in one update (print right)
//
// Functions act for one authenticated caller: where the arguments name a
// company or a user, they must be the caller's (EServerRefused otherwise),
// so nobody reads or writes another user's settings by naming them.

#include "outside/appserver/Session.h"
#include "outside/appserver/storage/Storage.h"

#include "platform/db/UserRights.h"
#include "platform/rtl/Variants.h"

namespace appserver {

// A call the server will not carry out for this caller, or a malformed one.
KW_DECLARE_EXCEPTION(EServerRefused, Exception);

// What "ReportDocument" answers of an inspection document, column by
// column as its packet names them: the head with the arrival it inspects,
// the items in item order, each item's defect reasons.
inline constexpr const char* kReportHeadColumns[] = {"TA001", "TA002", "TA003", "TAC04", "TA026", "TA014", "TA001C",
    "TA004", "TA005", "TA006", "TA006C", "TA011", "TA027", "TA012", "TA015", "TA019", "TA020", "TA020C", "CC005C",
    "CC005C1", "CD004C", "CD005C", "CD006C", "CC003C", "CD008C", "CD007C", "TA022", "TA023", "TAC01", "TA025", "TA008",
    "TA007", "TA035", "TA013"};
inline constexpr const char* kReportItemColumns[] = {"TB004", "TB004C", "TB015", "TB006", "TB005", "TB007", "TB008",
    "TB009", "TB010", "TB016", "TB017", "TB018", "TB020", "TB021", "TB012"};
inline constexpr const char* kReportDefectColumns[] = {"TC005", "TC005C", "TC006", "TC007"};

// The scope of user settings stored for every program.
inline constexpr const char* kAllPrograms = "********************";

class NamedFunctions {
public:
    NamedFunctions(Storage& db, const Identity& who) : m_db(db), m_who(who) {}

    // Runs the function of that name (without regard to case); an unknown
    // name raises EServerRefused.
    Variant Call(const AnsiString& name, const Variant& params);

    Variant SimpleSql(const Variant& params);
    Variant UnitConvert(const Variant& params);
    Variant QtyAdd(const Variant& params);
    Variant Calendar(const Variant& params);
    Variant InspectItem(const Variant& params);
    Variant GetUserDefine(const Variant& params);
    Variant SetUserDefine(const Variant& params);
    Variant InsertMLJob(const Variant& params);
    Variant GetMLApprove(const Variant& params);
    Variant CallWebService(const Variant& params);
    Variant RecordMLApprove(const Variant& params);
    Variant QueryUDFData(const Variant& params);
    Variant TransactionSql(const Variant& params);
    Variant ReportDocument(const Variant& params);
    Variant ReportPrinted(const Variant& params);

    // The company's system values as a two-dimensional array [0..1, 0..n-1]:
    // [0, i] the name, [1, i] the value.
    Variant GetSysInfo(const AnsiString& companyID);
    // The text of a coded message ("T" messages use the "E" text), "" when
    // there is none. Language "" is the default language.
    AnsiString GetMessage(const AnsiString& kind, const AnsiString& code, const AnsiString& language = {});
    // Every text GetMessage answers in that language, in one answer: rows
    // [kind, code, text] in kind and code order, a text the language lacks
    // in the default language's words. A client keeps them, so that the
    // texts it shows do not need the server at the moment it shows them.
    Variant GetMessages(const AnsiString& language = {});

private:
    void RequireCompany(const Variant& company) const;
    void RequireUser(const Variant& user) const;
    double QuantityDigits();
    // The key of the inspection document a report call names, the
    // session's company first; refused unless the user has right in the
    // program, for a document of its creator's class where rights follow
    // the creator, and the document exists.
    SqlParams ReportedDocument(const Variant& program, const Variant& keys, TUserRight right, const char* denied);

    Storage& m_db;
    Identity m_who;
};

} // namespace appserver
