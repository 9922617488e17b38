/*
 * Connects a program form to the host's automation objects and keeps what they answer. The form's
 * identity values and HostObject have to be set first; CreateServiceObjects then fetches the
 * service objects and reads the program record, and LoadSysInfo fills the system values through
 * the counter. Calls check IsPresent before using most objects, so an absent one gives an empty
 * answer. Array answers are checked for shape before items are read from them.
 */
#include "host/Brokers.h"

#include "host/HostedForm.h"
#include "host/LibStrs.h"

#include "platform/rtl/SysUtils.h"

#include <cstdio>
#include <unistd.h>

namespace {

// A static inside the function is built on first use, so a handler can be set at any time, even
// during start-up of other static objects.
std::function<void()>& BeepHandler()
{
    static std::function<void()> handler;
    return handler;
}

// The text of item i of a row; Null and Empty read as ''.
AnsiString Item(const Variant& row, int i)
{
    return VarToStr(row[i]);
}

// An empty array has a high bound below its low bound, so this also turns away an answer with no
// items before one is indexed.
bool IsFilledArray(const Variant& v)
{
    return VarIsArray(v) && VarArrayHighBound(v, 1) >= VarArrayLowBound(v, 1);
}

} // namespace

void MessageBeep()
{
    if (BeepHandler()) {
        BeepHandler()();
        return;
    }
    // The terminal's bell, when there is one to ring.
    if (isatty(STDERR_FILENO))
        std::fputc('\a', stderr);
}

void SetMessageBeepHandler(std::function<void()> handler)
{
    BeepHandler() = std::move(handler);
}

void TBrokers::Create(TComponent* owner)
{
    inherited::Create(owner);
    SysValues = New<TStringList>();
    ServerData = New<TStringList>();
    // Includes the bits 2, 4 and 8, so all three service objects are fetched unless the form
    // clears some.
    ServiceFlags = 15;
    SignOffEnabled = false;
    SignOffKind = 0;
}

void TBrokers::Destroy()
{
    FreeAndNil(SysValues);
    FreeAndNil(ServerData);
    LookupServer.Clear();
    Validator.Clear();
    Counter.Clear();
    HostObject.Clear();
    inherited::Destroy();
}

bool TBrokers::IsPresent(const Variant& object)
{
    // A variant can be of the dispatch type and still hold a null pointer, so both are tested.
    return object.VarType() == varDispatch && object.AsDispatch() != nullptr;
}

THostedForm* TBrokers::Form() const
{
    return dynamic_cast<THostedForm*>(Owner());
}

bool TBrokers::EnglishInterface() const
{
    THostedForm* form = Form();
    return form && form->UICodePage() == TCodePage::English;
}

// ---------------------------------------------------------------------------
// System values

void TBrokers::SetSysValue(const AnsiString& Name, const AnsiString& Value)
{
    if (!Name.IsEmpty())
        SysValues->SetValues(Name, Value);
}

AnsiString TBrokers::GetSysValue(const AnsiString& Name) const
{
    return Name.IsEmpty() ? AnsiString() : SysValues->Values(Name);
}

bool TBrokers::LoadSysInfo()
{
    if (!IsPresent(Counter))
        return false;
    Variant info = Counter.OleFunction("GetSysInfo", CompanyID);
    // The expected answer is a table with names in row 0 and values in row 1, one column per
    // system value; the loop therefore runs over the second dimension.
    if (VarArrayDimCount(info) != 2)
        return false;
    for (int i = VarArrayLowBound(info, 2); i <= VarArrayHighBound(info, 2); ++i)
        SetSysValue(VarToStr(info.GetElement({0, i})), VarToStr(info.GetElement({1, i})));
    return true;
}

// ---------------------------------------------------------------------------
// Service objects and the program record

bool TBrokers::CreateServiceObjects()
{
    if (!IsPresent(HostObject))
        return false;
    try {
        // An object already held is kept, so a repeated call fetches only what is still absent.
        if ((ServiceFlags & sfValidator) && !IsPresent(Validator))
            Validator = HostObject.OlePropertyGet("Com_Validator");
        if ((ServiceFlags & sfLookupServer) && !IsPresent(LookupServer))
            LookupServer = HostObject.OlePropertyGet("Com_Vovodi");
        if ((ServiceFlags & sfCounter) && !IsPresent(Counter))
            Counter = HostObject.OlePropertyGet("Com_Counter");
        // Has to come after the validator is fetched, because the record is read through
        // CheckValue.
        LoadProgramInfo();
    } catch (const std::exception& e) {
        for (int i = 0; i < 3; ++i)
            MessageBeep();
        // Without the service objects every code check fails later on; the
        // log keeps why.
        WriteAlertLog("Brokers", "CreateServiceObjects: " + AnsiString(e.what()), "D");
        return false;
    }
    return true;
}

void TBrokers::LoadProgramInfo()
{
    // Emptied first, so a failed read does not leave the previous program's name; the other record
    // fields keep their values.
    ProgramName = "";
    Variant row;
    if (!CheckValue("ADMMB", "06", VarArrayOf({ProgramID, Database}), row) || !IsFilledArray(row))
        return;
    ProgramName = Item(row, 0);
    ReportProgram = Item(row, 1);
    TxnServerName = Item(row, 2);
    TxnProgramID = Item(row, 3);
    ProgramItem4 = Item(row, 4);
    ProgramFlags = Item(row, 5);
    ProgramItem6 = Item(row, 6);
    SignOffEnabled = Item(row, 7) == "Y";
    const AnsiString kind = Item(row, 8);
    SignOffKind = kind == "W" ? 1 : kind == "E" ? 2 : kind == "Z" ? 3 : 0;
    // Item 9, the English name, exists only in rows of ten or more items; a nine-item row keeps
    // the name from item 0.
    if (VarArrayHighBound(row, 1) - VarArrayLowBound(row, 1) + 1 > 9 && EnglishInterface())
        ProgramName = Item(row, 9);
}

AnsiString TBrokers::GetProgramNameOf(const AnsiString& ProgramID) const
{
    AnsiString result = ProgramID;
    Variant rows;
    CallCounter("SimpleSQL",
        VarArrayOf({"SELECT MB002,MB011,MB012,MB013 FROM ADMMB WHERE MB001=" + QuotedStr(ProgramID),
            "MB002,MB011,MB012,MB013", Database, "N"}),
        rows);
    if (!IsFilledArray(rows))
        return result;
    // The answer is an array of rows; within the first, item 0 is MB002 and item 1 is MB011, the
    // one taken for the English interface.
    Variant first = rows[VarArrayLowBound(rows, 1)];
    if (IsFilledArray(first))
        result = Item(first, EnglishInterface() ? 1 : 0);
    return result;
}

// ---------------------------------------------------------------------------
// Answers of the server data and the work center

int TBrokers::MaxRecord() const
{
    const int n = StrToIntDef(ServerData->Values("MAX_RECORD"), 0);
    // "100" gives 40 and "25" stays 25.
    return n > 40 ? 40 : n;
}

int TBrokers::ProductID() const
{
    return HostObject.OlePropertyGet("ProductID").AsInteger();
}

AnsiString TBrokers::GetMessageText(const AnsiString& Kind, const AnsiString& Code) const
{
    if (!IsPresent(HostObject))
        return "";
    return VarToStr(HostObject.OleFunction("GetMessage", Kind, Code));
}

// ---------------------------------------------------------------------------
// Server calls

void TBrokers::CallCounter(const AnsiString& Name, const Variant& Params, Variant& Result) const
{
    if (!IsPresent(Counter)) {
        // Clears whatever the caller's variable held, so an old answer cannot pass for a new one.
        Result = Unassigned();
        return;
    }
    // The call takes its arguments by address, so it gets local copies and the caller's constants
    // stay untouched.
    Variant name = Name, params = Params;
    Variant extra = VarArrayOf({CompanyID, Database});
    Result = Counter.OleFunctionRef("GETCOUNTER", {&name, &params, &extra});
}
