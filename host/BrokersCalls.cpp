// TBrokers: the server calls on the look-up server, the validator and the
// work center, and sending documents.

#include "host/Brokers.h"

#include "host/HostedForm.h"
#include "host/LibStrs.h"

#include "platform/db/DB.h"
#include "platform/ole/ComObj.h"
#include "platform/rtl/SysUtils.h"

#include <vector>

namespace {

// Bit n counts from zero, so a rights word of 1 << 35 answers true for 35 and false for 34. The
// word has to be 64 bits wide because the callers here ask for bits 32 to 35, and the shift is
// defined for n from 0 to 63.
bool HasRight(std::uint64_t rights, int n)
{
    return (rights >> n) & 1u;
}

// The product the look-up server is told of: the work center's, or 3 when
// there is no work center to ask.
int LookupProduct(const TBrokers& brokers)
{
    // ProductID throws when the work center cannot answer, so the fallback sits in the handler.
    // Without it a missing product would stop the whole look-up.
    try {
        return brokers.ProductID();
    } catch (const std::exception&) {
        return 3;
    }
}

// Looser than IsPresent: a number or a string counts as a value here, while IsPresent accepts
// nothing but an automation object. RunProgram applies it to its host and to its mode.
bool IsEmptyOrNull(const Variant& v)
{
    return VarIsEmpty(v) || VarIsNull(v);
}

// The texts of the launch failures -1 to -7; the program's name goes in %s.
AnsiString LaunchFailureText(int rc)
{
    // The order is the code: -1 is the first text and -7 the last. A text put in the middle would
    // change the meaning of the codes after it.
    static const char* const texts[] = {
        "[%s]作业程序文档不存在!",
        "[%s]作业程序文档装入失败!",
        "[%s]作业程序启动时无法录入公用元件!",
        "[%s]作业程序启动时取作业权限错误!",
        "[%s]作业程序无运行作业权限!",
        "[%s]作业程序起始化错误!",
        "[%s]作业程序发生不可预知的错误!",
    };
    // Codes outside the table give an empty text, which RunProgram must test for before it
    // formats.
    if (rc < -7 || rc > -1)
        return {};
    // For example, -5 gives index 4, the fifth text.
    return GB(texts[-rc - 1]);
}

// Characters that would end the link's attribute or element, or change how
// the rest reads, as %XX.
AnsiString PercentEncode(const AnsiString& text)
{
    static const char hex[] = "0123456789ABCDEF";
    AnsiString out;
    for (int i = 1; i <= text.Length(); ++i) {
        // Where plain char is signed, a byte from 0x80 up is negative; it would pass the test
        // against the blank below and index the hex digits with a negative number. The cast keeps
        // such bytes, the halves of GB characters, unchanged in the output.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The percent sign is in the list as well, so a key that holds the text %41 goes out as
        // %2541 and decodes to what it was.
        if (c <= ' ' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '&' || c == '%' || c == 0x7F) {
            out += '%';
            // High half first, then the low half: a double quote, 0x22, becomes %22.
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

AnsiString HtmlEscape(const AnsiString& text)
{
    AnsiString out;
    for (int i = 1; i <= text.Length(); ++i) {
        // Working from the source one character at a time keeps the ampersand of an inserted
        // entity from being escaped again, as successive replacements over the whole text would
        // do. The single quote passes unchanged; SendDocument puts the result in element content,
        // not in an attribute.
        switch (text[i]) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += text[i]; break;
        }
    }
    return out;
}

} // namespace

// A handle given by the caller wins. Zero means the handle of the owning form, and stays zero when
// there is no form.
std::uintptr_t TBrokers::FormHandle(std::uintptr_t handle) const
{
    if (handle != 0)
        return handle;
    THostedForm* form = Form();
    return form ? form->FormHandle() : 0;
}

// AskValidator and QueryMaxSeq run this before each call, because the form's product and the
// server's limit may have changed since the last one. Without a form, BaseLimited alone is set.
void TBrokers::PrepareValidator() const
{
    try {
        if (THostedForm* form = Form())
            Validator.OlePropertySet("ProductID", form->ProductID);
        Validator.OlePropertySet("BaseLimited", ServerData->Values("BaseLimited"));
    } catch (const std::exception&) {
        // The validator works without them.
    }
}

// ---------------------------------------------------------------------------
// The look-up server

void TBrokers::OpenLookupWindow(const Variant& Table, const Variant& QueryID, const Variant& Keys,
    const AnsiString& TypedText, bool Flag3, bool Flag9, const AnsiString& Reserved, std::uintptr_t Handle,
    const AnsiString& Text1, const AnsiString& Text2, const AnsiString& Text3, Variant& Rows) const
{
    THostedForm* form = Form();
    // A form in a combo mode takes the call before the server's presence is checked, since
    // recording and playing back need no look-up server.
    if (form && form->LookupComboMode != 0) {
        RecordF2Params(Table, QueryID, Keys, TypedText, Flag3, Flag9, Reserved, Handle, Text1, Text2, Text3, Rows);
        return;
    }
    // Rows is emptied explicitly, so rows of an earlier look-up cannot pass for an answer.
    if (!IsPresent(LookupServer)) {
        Rows = Unassigned();
        return;
    }
    const int product = LookupProduct(*this);
    const std::uint64_t rights = form ? form->Rights : 0;
    // One array of nineteen items, told apart by position alone: the typed text is item 4, the
    // product item 10, the two rights items 15 and 16, the user item 18. An item added in the
    // middle would shift those after it. Each rights item is true when either of its two bits is
    // set.
    Variant request = VarArrayOf({
        Table, QueryID, Keys, Flag3, TypedText, CompanyID, Database,
        static_cast<std::int64_t>(FormHandle(Handle)), 1, Flag9, product, Text1, Text2, Text3,
        ServerData->Values("BaseLimited"),
        HasRight(rights, 33) || HasRight(rights, 35),
        HasRight(rights, 32) || HasRight(rights, 34),
        HostObject, UserID,
    });
    Rows = LookupServer.OleFunction("F2GetData", request);
}

// Takes the place of the server call for a form in a combo mode. Mode 1 stores the request in the
// form and leaves Rows alone; mode 2 ignores the request and answers with what the form holds.
void TBrokers::RecordF2Params(const Variant& Table, const Variant& QueryID, const Variant& Keys,
    const AnsiString& TypedText, bool, bool, const AnsiString&, std::uintptr_t, const AnsiString& Text1,
    const AnsiString& Text2, const AnsiString& Text3, Variant& Rows) const
{
    THostedForm* form = Form();
    if (!form)
        return;
    if (form->LookupComboMode == 1) {
        const int product = LookupProduct(*this);
        // Text1 decides for all three: when it is empty, Text2 and Text3 are recorded empty too,
        // whatever they hold.
        const bool texts = !Text1.IsEmpty();
        // The layout is not that of the live request: fourteen items, with the database at 5 and
        // the product at 6.
        form->LookupParams = VarArrayOf({
            Table, QueryID, Keys, 1, TypedText, Database, product,
            texts ? Text1 : AnsiString(), texts ? Text2 : AnsiString(), texts ? Text3 : AnsiString(),
            ServerData->Values("BaseLimited"), AnsiString(), AnsiString(), "9",
        });
    } else if (form->LookupComboMode == 2) {
        Rows = form->LookupReturn;
    }
}

AnsiString TBrokers::ShowInputDay(bool ROC, const AnsiString& Date) const
{
    if (!IsPresent(LookupServer))
        return {};
    return VarToStr(LookupServer.OleFunction("ShowInputDay", VarArrayOf({ROC, Date, Database})));
}

AnsiString TBrokers::GetPhrase(const AnsiString& Text) const
{
    if (!IsPresent(LookupServer))
        return {};
    // OleFunctionRef takes addresses, so each argument needs a named Variant. The text goes in as
    // typed and comes back as the chosen phrase.
    Variant user = UserID, company = CompanyID, handle = static_cast<std::int64_t>(FormHandle());
    Variant text = Text;
    const int answer = LookupServer.OleFunctionRef("GetPhrase2", {&user, &company, &handle, &text}).AsInteger();
    // After a negative answer the variable may still hold the typed text, so the result is emptied
    // instead of returning it as a choice.
    return answer < 0 ? AnsiString() : VarToStr(text);
}

void TBrokers::ShowCharacters(int Item, bool Flag, const AnsiString& User, const AnsiString& Company, const Variant&,
    std::uintptr_t Handle, Variant& Result) const
{
    if (!IsPresent(LookupServer)) {
        Result = Unassigned();
        return;
    }
    // The server takes a 16-bit truth value: -1 for True.
    const std::int16_t flag = Flag ? -1 : 0;
    // An empty user or company falls back to the gateway's own. The handle goes as decimal text
    // here, while the other look-up calls send it as a number.
    Result = LookupServer.OleFunction("ShowCharaters", User.IsEmpty() ? UserID : User,
        Company.IsEmpty() ? CompanyID : Company, Item, Variant(flag),
        IntToStr(static_cast<std::int64_t>(FormHandle(Handle))));
}

AnsiString TBrokers::GetCalcValue(const AnsiString& Expr) const
{
    if (!IsPresent(LookupServer))
        return {};
    try {
        return VarToStr(LookupServer.OleFunction("GetCalcValue", Expr, static_cast<std::int64_t>(FormHandle())));
    } catch (const std::exception&) {
        // The sentence is converted before it is passed, because ShowCodedMessage converts the
        // fetched text but not its arguments.
        ShowCodedMessage("E", "000032", {ToInterface(GB("请更新VovodiC.dll"))});
        return {};
    }
}

// ---------------------------------------------------------------------------
// The validator

bool TBrokers::CheckValue(const AnsiString& Table, const AnsiString& QueryID, const Variant& Keys, Variant& Row) const
{
    return AskValidator("CheckValue", Table, QueryID, Keys, Row);
}

bool TBrokers::QueryData(const AnsiString& Table, const AnsiString& QueryID, const Variant& Keys, Variant& Rows) const
{
    return AskValidator("QueryData", Table, QueryID, Keys, Rows);
}

// CheckValue and QueryData differ only in the member name they pass. False covers an absent
// validator, a failed call and the validator's own refusal alike, so a caller cannot tell these
// apart.
bool TBrokers::AskValidator(const char* Member, const AnsiString& Table, const AnsiString& QueryID, const Variant& Keys,
    Variant& Answer) const
{
    if (!IsPresent(Validator))
        return false;
    PrepareValidator();
    try {
        // The const arguments go through locals because the call wants addresses; Answer is the
        // caller's own variable, which the validator fills.
        Variant table = Table, queryID = QueryID, database = Database, keys = Keys;
        return Validator.OleFunctionRef(Member, {&table, &queryID, &database, &keys, &Answer}).AsBoolean();
    } catch (const std::exception&) {
        return false;
    }
}

void TBrokers::QueryMaxSeq(TDataSet* DataSet, const AnsiString& Table, const AnsiString& FieldList,
    const AnsiString& Extra, AnsiString& Value) const
{
    // Set before anything can fail, so an absent validator or an answer of False leaves this
    // marker standing.
    Value = "unKnow";
    if (!IsPresent(Validator))
        return;
    try {
        std::vector<AnsiString> names;
        AnsiString rest = FieldList;
        // Splits at commas and trims each name, so "TA001, TA002" gives two clean names. A
        // trailing comma adds no empty name, because nothing is left to split.
        while (!rest.IsEmpty()) {
            const int comma = rest.Pos(",");
            names.push_back(Trim(comma ? rest.SubString(1, comma - 1) : rest));
            rest = comma ? rest.SubString(comma + 1, rest.Length()) : AnsiString();
        }
        // The texts of every field but the last; the last place, the serial
        // field's own, stays unassigned.
        std::vector<Variant> keys;
        // Written as i + 1 < size because size() is unsigned: for an empty list, size() - 1 would
        // wrap to a huge number. Three names give the texts of the first two and then the
        // unassigned place.
        for (std::size_t i = 0; i + 1 < names.size(); ++i)
            keys.push_back(DataSet->FieldByName(names[i])->AsString());
        keys.push_back(Variant());
        Variant keyArray = VarArrayOf(keys);
        PrepareValidator();
        Variant table = Table, fields = FieldList, extra = Extra, program = ProgramID, database = Database, v;
        if (Validator.OleFunctionRef("QueryMaxSeq", {&table, &fields, &keyArray, &extra, &program, &database, &v})
                .AsBoolean())
            Value = VarToStr(v);
    } catch (const std::exception&) {
        Value = "unKnow";
    }
}

// ---------------------------------------------------------------------------
// The work center

int TBrokers::RunProgram(const AnsiString& ProgramID_, const Variant& Param, const Variant& Mode, Variant& Result,
    bool ShowErrors) const
{
    // Without a work center the answer is -1 and no message, even when ShowErrors is set.
    if (IsEmptyOrNull(HostObject))
        return -1;
    Variant target = VarArrayOf({UserID, CompanyID, ProgramID_, static_cast<std::int64_t>(FormHandle())});
    Variant param = Param;
    // A caller's mode replaces the default array as a whole; it is not merged with it.
    Variant mode = IsEmptyOrNull(Mode) ? VarArrayOf({0, 4, Variant()}) : Mode;
    Variant flag = 2;
    // Cleared first, so the result of an earlier run cannot be taken for this one's.
    Result = Unassigned();
    const int rc = HostObject.OleFunctionRef("ExecWork", {&target, &param, &mode, &flag, &Result}).AsInteger();
    if (!ShowErrors || rc >= 0)
        return rc;
    const AnsiString text = ToInterface(LaunchFailureText(rc));
    // GetProgramNameOf gives the identifier back when it finds no name, so the brackets in the
    // text are still filled.
    const AnsiString name = ToInterface(GetProgramNameOf(ProgramID_));
    ShowCodedMessage("E", "000032", {text.IsEmpty() ? text : Format(text, {name})});
    return rc;
}

bool TBrokers::OpenWork(const Variant& Target, const Variant& Params, Variant* Result) const
{
    if (!IsPresent(HostObject))
        return false;
    // Params travel as the third item of the mode, while the separate parameter stays unassigned.
    Variant target = Target, param = Variant(), mode = VarArrayOf({6, 0, Params}), flag = 0, result;
    // Kept as a Variant because the answer need not be a number; it is converted only after the
    // numeric test has passed.
    const Variant rc = HostObject.OleFunctionRef("ExecWork", {&target, &param, &mode, &flag, &result});
    if (Result)
        *Result = result;
    return VarIsNumeric(rc) && rc.AsInteger() >= 0;
}

bool TBrokers::SendDocument(int Kind, const Variant& Data) const
{
    switch (Kind) {
    case 1: {
        try {
            const int count = VarArrayHighBound(Data, 1) - VarArrayLowBound(Data, 1) + 1;
            // The only two shapes the sign-off integration passes.
            if (count != 14 && count != 16)
                return false;
            const int low = VarArrayLowBound(Data, 1);
            // Counts from the array's own low bound, so d(0) is the first item for zero-based and
            // one-based arrays alike.
            auto d = [&](int i) { return Data[low + i]; };
            const AnsiString jobKind = ProgramFlags.Pos(GB("§")) > 0 ? "SP8" : "SP7";
            // Six items of head, nine from d(3) to d(11) and a closing pair make seventeen. Note
            // that d(0) comes after d(1) and d(2).
            std::vector<Variant> inner = {UserID, CompanyID, ProgramID, VarToStr(d(1)), VarToStr(d(2)), d(0)};
            for (int i = 3; i <= 11; ++i)
                inner.push_back(d(i));
            // The longer shape has two extra items at 12 and 13, which moves its closing pair to
            // 14 and 15. The extras go into the job instead, so the inner array has seventeen
            // items for both shapes.
            const int tail = count == 14 ? 12 : 14;
            inner.push_back(d(tail));
            inner.push_back(d(tail + 1));
            std::vector<Variant> job = {CompanyID, ProgramID, d(6), UserID, VarArrayOf(inner), "N", AnsiString(),
                Null(), Null(), AnsiString(), "936"};
            if (count == 16) {
                job.push_back(d(12));
                job.push_back(d(13));
            }
            // Added after the optional pair, so the kind is the last item in both shapes: index 11
            // or 13.
            job.push_back(jobKind);
            Variant answer;
            // The outer array is the parameter list, and the job is its single parameter.
            CallCounter("INSERTMLJOB", VarArrayOf({VarArrayOf(job)}), answer);
            switch (answer.AsInteger()) {
            case 0:
                ShowCodedMessage("I", "200007", {});
                return true;
            case 1:
                ShowCodedMessage("E", "200128", {});
                return false;
            case 2:
                ShowCodedMessage("E", "200129", {});
                return false;
            case 3:
                // Stored, the document is gone or in another state than
                // the one this view shows.
                ShowCodedMessage("E", "000032", {ToInterface(GB("单据不存在或已被他人变更，不可送签，请重新查询"))});
                return false;
            default:
                return false;
            }
        } catch (const EAbort&) {
            // An abort has to reach the caller to stop the action under way; the general handler
            // below would turn it into a plain false.
            throw;
        } catch (const std::exception&) {
            return false;
        }
    }
    case 2: {
        Variant pager = CreateOleObject("QVZPagerC.Class1");
        // Of Data, just the first item is used. Nothing is caught in this branch, so a failure to
        // create or call the pager reaches the caller.
        pager.OleFunction("ShowSendVarnel", UserID, VarArrayOf({CompanyID, ProgramID}), Data[0], Variant());
        pager.Clear();
        return true;
    }
    case 3: {
        if (!IsPresent(HostObject))
            return false;
        // The key and the name go into an HTML link: the key is
        // percent-encoded and the name escaped, so neither can end the
        // attribute or the element early.
        const AnsiString link = "<A href=\"pxtl://Korvel/" + PercentEncode(CompanyID) + "/" + PercentEncode(ProgramID)
            + "/query/" + PercentEncode(VarToStr(Data)) + "\">" + HtmlEscape(GetProgramNameOf(ProgramID)) + "</A>";
        Variant target = VarArrayOf({UserID, CompanyID, "PLNX83"});
        // The link is the third item of the inner array, reached as param[1][2].
        Variant param = VarArrayOf({"0", VarArrayOf({AnsiString(), AnsiString(), link})});
        Variant mode = VarArrayOf({0, 4, Variant()});
        Variant flag = 2, result;
        HostObject.OleFunctionRef("ExecWork", {&target, &param, &mode, &flag, &result});
        return false;
    }
    default:
        return false;
    }
}
