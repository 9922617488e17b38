#pragma once
// Com_Validator: the work center's code checks and numbered queries.
//
// Each check names a query of the application server's look-up catalogue by
// table code and query number and passes its keys; the answer comes from the
// server for the logged-in user. Found or not found is the Boolean answer;
// what a caller does with "not found" (an error, a warning, nothing) is the
// caller's choice. A query that does not exist, too few keys or a failing
// server raise EOleException, so a mistake is never taken for "not found".
//
//   Variant row;
//   Variant db = "DEMO";
//   if (validator.OleFunctionRef("CheckValue", {&table, &query, &db, &keys, &row}).AsBoolean()) ...

#include "outside/workcenter/Forward.h"

#include "platform/ole/ComObj.h"

#include <memory>

namespace workcenter {

class TComValidator : public TAutoObject {
    KW_AUTO_MEMBERS()
public:
    explicit TComValidator(std::shared_ptr<TWorkCenterSession> session) : m_session(std::move(session)) {}

    // True and the first row (an array of its columns) when the query finds
    // one; False and unassigned otherwise.
    bool CheckValue(const AnsiString& Table, const AnsiString& QueryID, Variant& Database, const Variant& Keys,
        Variant& Row);
    // True and every row (an array of rows) when the query finds any.
    bool QueryData(const AnsiString& Table, const AnsiString& QueryID, Variant& Database, const Variant& Keys,
        Variant& Rows);
    // The next serial number of a document: the highest value of the last
    // field of FieldList among the rows whose other fields equal Keys, plus
    // one, as text of the field's width ("0001" after "0000"); the first
    // number is 1. Table and fields must be the server's; True with V set.
    bool QueryMaxSeq(Variant& Table, Variant& FieldList, const Variant& Keys, Variant& Extra, Variant& ProgramID,
        Variant& Database, Variant& V);

    // Set by the module before every call; kept, not used to narrow answers.
    int ProductID() const { return m_productID; }
    void SetProductID(int value) { m_productID = value; }
    AnsiString BaseLimited() const { return m_baseLimited; }
    void SetBaseLimited(const AnsiString& value) { m_baseLimited = value; }

private:
    std::shared_ptr<TWorkCenterSession> m_session;
    int m_productID = 0;
    AnsiString m_baseLimited;
};

} // namespace workcenter
