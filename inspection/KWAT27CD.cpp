// The inspection data module: creation, the packet's fields (labels,
// read-only and hidden fields, handlers), the code values, the program's
// texts, the keys of a new document and what the rules' units share.

#include "inspection/KWAT27CD.h"
#include "inspection/KWAT27CD_p.h"

#include "framework/KnlBase.h"

#include "host/Brokers.h"
#include "host/LibStrs.h"
#include "host/LibVCLs.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Shared helpers

namespace kwat27::detail {

// Works on the first dimension only and on the array's own bounds, so bounds 0 to 3 and bounds 1
// to 4 both count 4. A plain value, null or an empty Variant counts 0.
int ElementCount(const Variant& Array)
{
    if (!VarIsArray(Array))
        return 0;
    return VarArrayHighBound(Array, 1) - VarArrayLowBound(Array, 1) + 1;
}

// Numbers elements from 1 whatever the array's lower bound: with bounds 0 to 3, n = 1 reads index
// 0 and n = 4 reads index 3.
Variant Element(const Variant& Array, int n)
{
    // A position outside the array gives an empty Variant instead of an index error, and so does a
    // Variant that is no array, because its count is 0. The readers below rely on this for short
    // or absent rows.
    if (n < 1 || n > ElementCount(Array))
        return Variant();
    return Array[VarArrayLowBound(Array, 1) + n - 1];
}

// A missing element comes out as empty text, so a caller cannot tell it from an element that is
// really empty.
AnsiString RowText(const Variant& Row, int n) { return VarToStr(Element(Row, n)); }

// A missing or unreadable element counts as 0, by way of NumberOf.
double RowNumber(const Variant& Row, int n) { return NumberOf(Element(Row, n)); }

// Reads a result whose first element is the number of values and whose values follow it. This
// differs from the rows that RowText and RowNumber read, where the first element is already data.
int ValueCount(const Variant& Result)
{
    const Variant n = Element(Result, 1);
    // Only a numeric Variant is accepted as the count. A count that arrives as text, or no count
    // at all, reads as 0, and a loop up to it does nothing.
    return VarIsNumeric(n) ? n.AsInteger() : 0;
}

// The one added to n steps over the leading count: in the result {2, "A", "B"}, n = 1 reads
// element 2, "A", and n = 2 reads element 3, "B". Here n = 0 would give the count itself.
AnsiString ValueText(const Variant& Result, int n) { return VarToStr(Element(Result, n + 1)); }

double ValueNumber(const Variant& Result, int n) { return NumberOf(Element(Result, n + 1)); }

// Turns a number or a numeric text into a double and answers 0 for what it cannot read, without
// raising. A caller that must tell 0 from unreadable has to test the Variant first.
double NumberOf(const Variant& Value)
{
    if (VarIsNumeric(Value))
        return Value.AsDouble();
    if (!VarIsStr(Value))
        return 0;
    // The blanks have to go first: from_chars does not skip leading white space, and trailing
    // blanks would fail the whole-text test below.
    const std::string text = Trim(VarToStr(Value)).str();
    if (text.empty())
        return 0;
    double v = 0;
    const char* begin = text.data();
    // from_chars accepts a leading minus but no leading plus, so "+3" is parsed from its second
    // character.
    if (*begin == '+')
        ++begin;
    // The parse always takes a point as the decimal sign, whatever the regional settings: "12.50"
    // gives 12.5.
    auto [end, ec] = std::from_chars(begin, text.data() + text.size(), v);
    // The whole text must be a number. For "12kg" or "12,5" the parse stops after 12, end falls
    // short of the text's end, and the answer is 0 rather than 12.
    if (ec != std::errc() || end != text.data() + text.size())
        return 0;
    return v;
}

// Writes the shortest text that reads back as the same double, with a point as decimal sign in
// every locale: 0.1 gives "0.1" and 2.0 gives "2". NumberOf reads such a text back unchanged.
AnsiString PlainNumber(double Value)
{
    // Negative zero compares equal to 0 and so loses its sign here; infinities and NaN, which have
    // no usable number text, also become "0".
    if (Value == 0 || !std::isfinite(Value))
        return "0";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, Value);
    if (ec != std::errc())
        return "0";
    return AnsiString(std::string(buffer, end));
}

AnsiString FieldNumber(double Value) { return FloatToStr(Value); }

// Accepts an answer given either as an array or as a single value. False means there was no value,
// and Value then keeps what the caller put in it.
bool FirstValue(const Variant& Answer, double& Value)
{
    if (VarIsArray(Answer)) {
        if (ElementCount(Answer) < 1)
            return false;
        // Takes element 1 as the value itself, not as a count. An array holding one empty element
        // therefore answers True with 0, while an empty array answers False.
        Value = NumberOf(Element(Answer, 1));
        return true;
    }
    // Empty and null are told apart from a real 0 here, because NumberOf would turn all three into
    // 0.
    if (VarIsEmpty(Answer) || VarIsNull(Answer))
        return false;
    Value = NumberOf(Answer);
    return true;
}

// Runs Step on every item, including those hidden by the page filter, with events and controls
// silenced, then puts the cursor, filter and events back. Because the events are off, what Step
// posts does not run the body's own AfterPost rules; a caller that needs them must run them
// afterwards.
void ForEveryBodyRow(TClientDataSet* Body, TDataSource* Source, const std::function<void()>& Step)
{
    if (!Body->Active())
        return;
    const bool filtered = Body->Filtered();
    TDataSetEventRec bodyEvents;
    TDataSourceEventRec sourceEvents;
    // Without this the grids would redraw at every row of the walk. It is paired with the
    // EnableControls that ends the restore block.
    Body->DisableControls();
    // The body's scroll, edit and post handlers would otherwise run for every row visited and
    // react as if the user had moved there.
    SaveAndClearDataSetEvents(Body, bodyEvents);
    if (Source)
        SaveAndClearDataSourceEvents(Source, sourceEvents);
    // The bookmark is taken before the filter is switched off, while the cursor is still on the
    // user's row.
    const TBookmark at = Body->GetBookmark();
    // Being a scope exit, this also runs when Step throws, so a failed walk does not leave the
    // body without its filter, events or controls.
    TScopeExit restore([&] {
        // A Step that threw may have left its row in edit; the half-made change is dropped before
        // the filter and the cursor are touched.
        if (Body->State() == dsEdit || Body->State() == dsInsert)
            Body->Cancel();
        // The filter returns before the bookmark is used, since changing the filter can itself
        // move the cursor.
        Body->SetFiltered(filtered);
        try {
            if (Body->BookmarkValid(at))
                Body->GotoBookmark(at);
        } catch (const std::exception&) {
            // The row kept is hidden now or gone: the cursor stays where the
            // filter put it.
        }
        // The events come back only after the cursor is in place, so the return to the kept row
        // fires no scroll handler. The controls are enabled last and then show the final state
        // once.
        if (Source)
            RestoreDataSourceEvents(Source, sourceEvents);
        RestoreDataSetEvents(Body, bodyEvents);
        Body->EnableControls();
    });
    // The body pages work by a filter, so with it on the walk would reach only the items of the
    // page shown.
    Body->SetFiltered(false);
    // Next starts from wherever Step leaves the cursor, so a Step that moves it would skip or
    // repeat rows.
    for (Body->First(); !Body->Eof(); Body->Next())
        Step();
}

} // namespace kwat27::detail

using namespace kwat27::detail;

// ---------------------------------------------------------------------------
// Free functions

AnsiString DefaultProgramText(int Line)
{
    static const char* const texts[] = {
        "1.计数", "2.计量", "3.数值型", "4.文字型", "5:进行复检", "允收", "取样日期", "单据日期", "此到货单已检验完毕",
        "到货单同一检验批次(验退+报", "废+破坏+抽样)数量及包装数量", "需相等", "拒收", "特采", "进行复检",
    };
    // A line outside the table gives empty text, not an error.
    if (Line < 0 || Line >= static_cast<int>(std::size(texts)))
        return "";
    return GB(texts[Line]);
}

void GetInspectionCodeItems(const AnsiString& FieldName, TStrings* Items, bool WithReinspect)
{
    struct Code {
        const char* field;
        const char* code;
        const char* text;
    };
    // The rows of one field are offered in the order they have here. For TA011 the call adds 2, 3
    // and 4, and 5 as well when WithReinspect is set.
    static const Code codes[] = {
        {"TA011", "2", "允收"}, {"TA011", "3", "拒收"}, {"TA011", "4", "特采"}, {"TA011", "5", "进行复检"},
        {"TA012", "0", "免检"}, {"TA012", "1", "抽检(减量)"}, {"TA012", "2", "抽检(正常)"}, {"TA012", "3", "抽检(加严)"},
        {"TA012", "4", "全检"},
        {"TA014", "Y", "已审核"}, {"TA014", "N", "未审核"}, {"TA014", "V", "作废"},
        {"TA021", "0", "待处理"}, {"TA021", "S", "传送中"}, {"TA021", "1", "签核中"}, {"TA021", "2", "退件"},
        {"TA021", "3", "已核准"}, {"TA021", "4", "撤销审核中"}, {"TA021", "5", "作废中"}, {"TA021", "6", "取消作废中"},
        {"TA021", "N", "不运行电子签核"},
        {"TB006", "CR", "严重"}, {"TB006", "MA", "主要"}, {"TB006", "MI", "次要"},
        {"TB010", "Y", "允收"}, {"TB010", "N", "拒收"},
        {"TB015", "1", "1.计数"}, {"TB015", "2", "2.计量"},
        {"TB016", "3", "3.数值型"}, {"TB016", "4", "4.文字型"},
    };
    if (!Items)
        return;
    for (const Code& c : codes) {
        if (!SameText(FieldName, c.field))
            continue;
        // The field is tested along with the code because TA021 also has a code "5", which must
        // stay in its list whatever WithReinspect says.
        if (!WithReinspect && SameText(FieldName, "TA011") && std::string(c.code) == "5")
            continue;
        // The items are appended to what the list already holds; a caller that refills a list has
        // to clear it first.
        Items->Add(GB(c.text) + "\t" + c.code);
    }
}

// ---------------------------------------------------------------------------
// Creation

void TdmKWAT27::Create(TComponent* owner)
{
    // The inherited step comes first because the event assignments below already use cdsMain and
    // cdsBody1.
    inherited::Create(owner);
    // The defect data set and its source are made in code and owned by this module. The data set
    // stays closed and unbound until OpenFoot finds the items' nested field.
    cdsFoot = New<TClientDataSet>(this);
    cdsFoot->SetName("cdsFoot");
    dsFoot = New<TDataSource>(this);
    dsFoot->SetName("dsFoot");
    dsFoot->SetDataSet(cdsFoot);
    // This list is made without an owner, which is why Destroy frees it by hand.
    FFormulaParams = New<TStringList>();
    // The program numbers its items by their inspection item codes.
    SetAutoSerial(false);

    // An event holds one handler, so these assignments take the place of an earlier one. The
    // AfterOpen handlers of the head and the body therefore call the framework's own version
    // themselves.
    cdsMain->AfterOpen = MakeEvent(this, &TdmKWAT27::cdsMainAfterOpen);
    cdsMain->AfterScroll = MakeEvent(this, &TdmKWAT27::cdsMainAfterScroll);
    cdsBody1->AfterOpen = MakeEvent(this, &TdmKWAT27::cdsBody1AfterOpen);
    cdsBody1->AfterScroll = MakeEvent(this, &TdmKWAT27::cdsBody1AfterScroll);
    cdsBody1->AfterPost = MakeEvent(this, &TdmKWAT27::cdsBody1AfterPost);
    cdsBody1->AfterDelete = MakeEvent(this, &TdmKWAT27::cdsBody1AfterDelete);
    cdsBody1->BeforeEdit = MakeEvent(this, &TdmKWAT27::cdsBody1BeforeEdit);
    cdsBody1->OnNewRecord = MakeEvent(this, &TdmKWAT27::cdsBody1NewRecord);
    cdsFoot->AfterOpen = MakeEvent(this, &TdmKWAT27::cdsFootAfterOpen);
    // Edited defect rows are stamped like those of the head and the body.
    cdsFoot->OnNewRecord = MakeEvent<void(TDataSet*)>([this](TDataSet* d) {
        // A new defect row gets its audit stamp first; FillNullFields then deals with the fields
        // still null.
        StampAuditFields(d);
        FillNullFields(d);
    });
    cdsFoot->AfterEdit = MakeEvent<void(TDataSet*)>([this](TDataSet* d) { StampAuditFields(d); });
}

void TdmKWAT27::Destroy()
{
    if (FFormulaParams)
        FFormulaParams->Free();
    FFormulaParams = nullptr;
    inherited::Destroy();
}

// A view set with SetView wins over the owner. The result can be nullptr, so callers test it
// before use.
IInspectionFormView* TdmKWAT27::View() const
{
    if (FView)
        return FView;
    return FOwnerView.Of(this);
}

// An empty text from the view means "not supplied" and falls through to the built-in text, so a
// form cannot blank a line by returning nothing.
AnsiString TdmKWAT27::ProgramText(int Line)
{
    if (IInspectionFormView* view = View()) {
        const AnsiString text = view->ProgramText(Line);
        if (!text.IsEmpty())
            return text;
    }
    return DefaultProgramText(Line);
}

AnsiString TdmKWAT27::StoredProgramText(int Line)
{
    if (IInspectionFormView* view = View()) {
        const AnsiString text = view->StoredProgramText(Line);
        if (!text.IsEmpty())
            return text;
    }
    return DefaultProgramText(Line);
}

bool TdmKWAT27::OpenData()
{
    const bool opened = inherited::OpenData();
    // Opening the body already binds the defect rows through cdsBody1AfterOpen; this second call
    // then finds them bound and open and changes nothing. It matters when that handler did not
    // run.
    OpenFoot();
    return opened && cdsFoot->Active();
}

void TdmKWAT27::OpenFoot()
{
    // The items' fields are made anew at each opening of the body (a query,
    // a refresh): the defect rows are bound to the new item field.
    auto* nested = dynamic_cast<TDataSetField*>(cdsBody1->FindField("qryFoot"));
    // Without the nested field the defect rows would have no item to belong to, so opening fails
    // loudly instead of leaving cdsFoot empty.
    if (!nested)
        throw std::runtime_error("The inspection items hold no defect reasons (qryFoot)");
    // The field objects are compared, not their names: after a reopening the name is the same but
    // the object is new. The data set is closed before it is bound to another field.
    if (cdsFoot->DataSetField() != nested) {
        cdsFoot->Close();
        cdsFoot->SetDataSetField(nested);
    }
    if (!cdsFoot->Active()) {
        // Opening runs cdsFootAfterOpen, which sets the fields up; the audit labels are added
        // after that, and only when the set was really opened here.
        cdsFoot->Open();
        SetAuditFieldLabels(cdsFoot);
    }
}

// ---------------------------------------------------------------------------
// Server calls

Variant TdmKWAT27::Counter(const AnsiString& Name, const Variant& Params)
{
    Variant result;
    Brokers->CallCounter(Name, Params, result);
    return result;
}

Variant TdmKWAT27::SimpleSQL(const AnsiString& Query, const AnsiString& Columns)
{
    return Counter("SimpleSQL", VarArrayOf({Query, Columns}));
}

// ---------------------------------------------------------------------------
// Fields

namespace {

// A field's set-up: its label (UTF-8; empty keeps the packet's name) and
// whether it is read-only or hidden.
struct TFieldSetup {
    const char* name;
    const char* label;
    bool readOnly;
    bool hidden;
};

// R and H only make the tables readable. The position in the row decides the meaning: the third
// value is read-only, the fourth hidden.
constexpr bool R = true;
constexpr bool H = true;

// The order here does not reach the screen, because SetupHeadFields applies the table without
// Ordered. An empty label goes with fields that are hidden anyway.
const TFieldSetup kHeadFields[] = {
    {"TA001", "到货单别", false, false}, {"TA001C", "单据名称", false, false}, {"TA002", "到货单号", false, false},
    {"TA003", "到货序号", false, false}, {"TA004", "检验日期", R, false}, {"TA005", "检验期限", false, false},
    {"TA006", "检验人员", false, false}, {"TA006C", "人员名称", R, false}, {"TA007", "破坏数量", false, false},
    {"TA008", "验退数量", false, false}, {"TA009", "扣款金额", false, false}, {"TA010", "扣款说明", false, false},
    {"TA011", "判定", false, false}, {"TA012", "检验方式", R, false}, {"TA013", "打印次数", R, false},
    {"TA014", "审核码", false, false}, {"TA015", "备注", false, false}, {"TA016", "", false, H}, {"TA017", "", false, H},
    {"TA018", "", false, H}, {"TA019", "单据日期", false, false}, {"TA020", "审核者", R, false},
    {"TA020C", "人员名称", false, false}, {"TA021", "签核状态码", R, false}, {"TA022", "抽样数量合计", R, false},
    {"TA023", "不良数量合计", R, false}, {"TA024", "传送次数", R, false}, {"TAC04", "到货检验批次", R, false},
    {"TA025", "报废数", false, false}, {"TA026", "次数", R, false}, {"TA027", "判定说明", false, false},
    {"TA028", "折算率", false, H}, {"TA029", "取样日期", false, false}, {"TA030", "取样人", false, false},
    {"TA030C", "人员名称", false, false}, {"TA031", "破坏包装数量", false, false}, {"TA032", "留样数量", false, false},
    {"TA033", "留样包装数量", false, false}, {"TA034", "留样观察", false, false}, {"TA035", "抽样单位", R, false},
    {"TA036", "留样仓库", false, false}, {"TA036C", "仓库名称", false, false}, {"TA037", "留样库位", false, false},
    {"TA038", "", false, H}, {"TA039", "", false, H}, {"TA040", "", false, H},
    {"TA041", "验退包装数量", false, false}, {"TA042", "报废包装数量", false, false}, {"TA043", "", false, H},
    {"TA044", "", false, H}, {"TA045", "", false, H}, {"TAC01", "验收数量", false, false},
    {"TAC02", "赠备品验收数量", false, H}, {"TAC03", "验收包装数量", false, false}, {"CD004C", "品号", R, false},
    {"CD005C", "品名", R, false}, {"CD006C", "规格", R, false}, {"CC005C", "供应商", R, false},
    {"CC005C1", "供应商名称", R, false}, {"CC003C", "到货日期", R, false}, {"CD008C", "到货数量", R, false},
    {"CD0123", "采购单号", R, false}, {"TD017C", "制造商", R, false}, {"TD017C1", "制造商简称", R, false},
    {"CD007C", "到货单位", R, false}, {"CD022C", "小单位", R, false}, {"CD033C", "包装单位", R, false},
    {"TD029C", "认可型号", R, false}, {"CD023C", "到货包装量", R, false}, {"CD016C", "到货仓库", R, false},
    {"CD018C", "已验收数量", R, false}, {"CD019C", "已验退数量", R, false}, {"TD025C", "急料", R, false},
    {"CD024C", "已验收包装数量", R, false}, {"CD025C", "已验退包装数量", R, false}, {"CD026C", "已报废数量", R, false},
    {"CD027C", "已报废包装数量", R, false}, {"CD028C", "已破坏数量", R, false}, {"CD029C", "已破坏包装数量", R, false},
    {"TA003C6C", "到货未验量", R, H}, {"CD023C1", "到货未验包装量", R, H}, {"TAC04C1", "待复检量", R, H},
    {"TAC04C2", "待复检包装量", R, H}, {"TA001C2", "", false, H}, {"MB091C", "", false, H}, {"MB145C", "", false, H},
    {"CC010C", "到货单单据日期", false, H}, {"MB077C", "", false, H}, {"qryBody", "", false, H},
};

// The read-only flags are the state at opening. For TB016, TB017 and TB018 SetResultFieldsReadOnly
// decides again by the current item.
const TFieldSetup kBodyFields[] = {
    {"TB015", "类型", false, false}, {"TB004", "检验编号", false, false}, {"TB004C", "检验名称", R, false},
    {"TB013", "检验标准说明", R, false}, {"TB005", "抽样数量", false, false}, {"TB019", "累计破坏数量", false, false},
    {"TB006", "缺点等级", false, false}, {"TB007", "AC", false, false}, {"TB008", "RE", false, false},
    {"TB009", "不良数量", false, false}, {"TB010", "判定", R, false}, {"TB023", "合格判定项目", R, false},
    {"TB016", "检验结果类型", false, false}, {"TB017", "数值型检验结果", false, false},
    {"TB018", "文字型检验结果", false, false}, {"TB020", "标准合格上限", R, false}, {"TB021", "标准合格下限", R, false},
    {"TB022", "计算公式", R, false}, {"TB012", "备注", false, false}, {"TB001", "", false, H}, {"TB002", "", false, H},
    {"TB003", "", false, H}, {"TB011", "审核码", false, H}, {"TB014", "", false, H}, {"TBC01", "", false, H},
    {"TB024", "", false, H}, {"TB025", "", false, H}, {"TB026", "", false, H}, {"TB027", "", false, H},
    {"TB028", "", false, H}, {"TB029", "", false, H}, {"qryFoot", "", false, H},
};

// This table is applied with Ordered, so a row's position becomes the field's index: TC005 0,
// TC005C 1, TC006 2, TC007 3. The shown fields must stay ahead of the hidden ones to keep these
// positions.
const TFieldSetup kFootFields[] = {
    {"TC005", "不良原因编号", false, false}, {"TC005C", "原因说明", R, false}, {"TC006", "缺点数", false, false},
    {"TC007", "备注", false, false}, {"TC001", "", false, H}, {"TC002", "", false, H}, {"TC003", "", false, H},
    {"TC004", "", false, H}, {"TC008", "", false, H}, {"TCC01", "", false, H}, {"TC009", "", false, H},
    {"TC010", "", false, H}, {"TC011", "", false, H}, {"TC012", "", false, H}, {"TC013", "", false, H},
    {"TC014", "", false, H},
};

// Ordered: the shown fields also take the table's order in the grids.
void ApplySetup(TdmKWAT27* Module, TDataSet* DataSet, const TFieldSetup* Begin, const TFieldSetup* End,
                bool Ordered = false)
{
    // The grids lay their columns out once, not once per field.
    DataSet->DisableControls();
    // Enables the controls again on every way out, also when setting up a field throws.
    TScopeExit enable([&] { DataSet->EnableControls(); });
    for (const TFieldSetup* s = Begin; s != End; ++s) {
        // A table may name a field the packet does not carry; it is passed over.
        TField* f = DataSet->FindField(s->name);
        if (!f)
            continue;
        // Set at every opening, in the interface's code page: a label
        // left in the database's would show raw after a query.
        if (*s->label)
            Module->SetFieldLabel(f, GB(s->label));
        // Both flags are written for every field found, so a state left from before is reset as
        // well.
        f->SetReadOnly(s->readOnly);
        f->SetVisible(!s->hidden);
        if (Ordered && !s->hidden)
            f->SetIndex(static_cast<int>(s - Begin));
    }
    // The audit and the user-defined fields are carried, not shown.
    for (int i = 0; i < DataSet->Fields().Count(); ++i) {
        // This pass runs after the table and wins over it: an audit field stays hidden even if a
        // table row shows it.
        TField* f = DataSet->Fields()[i];
        const AnsiString name = f->FieldName();
        if (TdmRadical::IsAuditField(name) || SameText(name.SubString(1, 3), "UDF"))
            f->SetVisible(false);
    }
}

// Has the named field's every change checked by the module's Method.
template <class Handler>
void CheckFieldBy(TDataSet* DataSet, const char* Name, TdmKWAT27* Module, Handler Method)
{
    // A field missing from the packet simply gets no check, so the caller's list need not match
    // the packet exactly.
    if (TField* f = DataSet->FindField(Name))
        f->OnValidate = MakeEvent(Module, Method);
}

// Has the named field's shown text made by the module's Method.
template <class Handler>
void ShowFieldBy(TDataSet* DataSet, const char* Name, TdmKWAT27* Module, Handler Method)
{
    if (TField* f = DataSet->FindField(Name))
        f->OnGetText = MakeEvent(Module, Method);
}

} // namespace

void TdmKWAT27::SetupHeadFields()
{
    TDataSet* ds = cdsMain;
    ApplySetup(this, ds, std::begin(kHeadFields), std::end(kHeadFields));
    // These dates share the framework's display and entry handling.
    for (const char* date : {"TA004", "TA005", "TA029", "CC003C", "TA019"}) {
        TField* f = ds->FindField(date);
        if (!f)
            continue;
        f->OnGetText = MakeEvent(static_cast<TdmRadical*>(this), &TdmRadical::DateFieldGetText);
        f->OnSetText = MakeEvent(static_cast<TdmRadical*>(this), &TdmRadical::DateFieldSetText);
        // TA019 is left out because it gets its own check, cdsMainTA019Validate, further down, and
        // a field holds only one OnValidate handler.
        if (std::string(date) != "TA019")
            f->OnValidate = MakeEvent(static_cast<TdmRadical*>(this), &TdmRadical::DateFieldValidate);
    }
    CheckFieldBy(ds, "TA001", this, &TdmKWAT27::cdsMainTA001Validate);
    CheckFieldBy(ds, "TA002", this, &TdmKWAT27::cdsMainTA002Validate);
    CheckFieldBy(ds, "TA003", this, &TdmKWAT27::cdsMainTA003Validate);
    CheckFieldBy(ds, "TA019", this, &TdmKWAT27::cdsMainTA019Validate);
    CheckFieldBy(ds, "TA006", this, &TdmKWAT27::cdsMainTA006Validate);
    CheckFieldBy(ds, "TA030", this, &TdmKWAT27::cdsMainTA030Validate);
    CheckFieldBy(ds, "TA011", this, &TdmKWAT27::cdsMainTA011Validate);
    CheckFieldBy(ds, "TAC01", this, &TdmKWAT27::cdsMainTAC01Validate);
    CheckFieldBy(ds, "TA025", this, &TdmKWAT27::cdsMainTA025Validate);
    CheckFieldBy(ds, "TA008", this, &TdmKWAT27::cdsMainTA008Validate);
    CheckFieldBy(ds, "TA007", this, &TdmKWAT27::cdsMainTA007Validate);
    CheckFieldBy(ds, "TA032", this, &TdmKWAT27::cdsMainTA032Validate);
    CheckFieldBy(ds, "TA009", this, &TdmKWAT27::cdsMainTA009Validate);
    CheckFieldBy(ds, "TAC03", this, &TdmKWAT27::cdsMainTAC03Validate);
    CheckFieldBy(ds, "TA042", this, &TdmKWAT27::cdsMainTA042Validate);
    CheckFieldBy(ds, "TA041", this, &TdmKWAT27::cdsMainTA041Validate);
    CheckFieldBy(ds, "TA031", this, &TdmKWAT27::cdsMainTA031Validate);
    CheckFieldBy(ds, "TA033", this, &TdmKWAT27::cdsMainTA033Validate);
    CheckFieldBy(ds, "TA036", this, &TdmKWAT27::cdsMainTA036Validate);
    CheckFieldBy(ds, "TA037", this, &TdmKWAT27::cdsMainTA037Validate);
    CheckFieldBy(ds, "TAC04", this, &TdmKWAT27::cdsMainTAC04Validate);
    // These two fields show a text worked out by the module at display time instead of the value
    // they hold.
    ShowFieldBy(ds, "TA003C6C", this, &TdmKWAT27::cdsMainTA003C6CGetText);
    ShowFieldBy(ds, "TAC04C1", this, &TdmKWAT27::cdsMainTAC04C1GetText);
    ApplyQuantityFormats(ds);
}

void TdmKWAT27::SetupBodyFields()
{
    TDataSet* ds = cdsBody1;
    ApplySetup(this, ds, std::begin(kBodyFields), std::end(kBodyFields));
    CheckFieldBy(ds, "TB004", this, &TdmKWAT27::cdsBody1TB004Validate);
    CheckFieldBy(ds, "TB005", this, &TdmKWAT27::cdsBody1TB005Validate);
    CheckFieldBy(ds, "TB007", this, &TdmKWAT27::cdsBody1TB007Validate);
    CheckFieldBy(ds, "TB008", this, &TdmKWAT27::cdsBody1TB008Validate);
    CheckFieldBy(ds, "TB009", this, &TdmKWAT27::cdsBody1TB009Validate);
    CheckFieldBy(ds, "TB015", this, &TdmKWAT27::cdsBody1TB015Validate);
    CheckFieldBy(ds, "TB016", this, &TdmKWAT27::cdsBody1TB016Validate);
    CheckFieldBy(ds, "TB017", this, &TdmKWAT27::cdsBody1TB017Validate);
    ShowFieldBy(ds, "TB022", this, &TdmKWAT27::cdsBody1TB022GetText);
    ApplyQuantityFormats(ds);
}

void TdmKWAT27::SetupFootFields()
{
    TDataSet* ds = cdsFoot;
    // Reason code, its text, the count and the remark, in this order; the
    // remark as wide as the text beside it (it may hold 255 bytes).
    ApplySetup(this, ds, std::begin(kFootFields), std::end(kFootFields), true);
    if (TField* remark = ds->FindField("TC007"))
        remark->SetDisplayWidth(30);
    // Each column at least as wide as its title.
    for (const char* name : {"TC005", "TC005C", "TC006"})
        if (TField* f = ds->FindField(name))
            f->SetDisplayWidth(std::max(f->DisplayWidth(), f->DisplayLabel().Length()));
    CheckFieldBy(ds, "TC005", this, &TdmKWAT27::cdsFootTC005Validate);
    CheckFieldBy(ds, "TC006", this, &TdmKWAT27::cdsFootTC006Validate);
    ApplyQuantityFormats(ds);
}

void TdmKWAT27::ApplyQuantityFormats(TDataSet* DataSet)
{
    // Every format set has each control of the data set show its value
    // again; they do it once, when they are enabled again.
    TControlsDisabled quiet(*DataSet);
    // Only the lists' items of this data set: the others keep what they
    // have until they open.
    auto ofThisSet = [DataSet](const AnsiString& Spec) {
        // Picks this data set's part out of a list covering several sets and puts the set's name
        // back in front. A list without such a part becomes an empty specification.
        const AnsiString fields = detail::FieldListItem(Spec, DataSet->Name());
        return fields.IsEmpty() ? AnsiString() : DataSet->Name() + ":" + fields;
    };
    ApplyNumberFormat(ofThisSet(FQuantityFields), 0, false);
    // Each group's name is read as a number and passed on with its fields; a name that is not a
    // number counts as 0. The groups follow the quantity list, so a field named in both is handled
    // last by its group.
    for (int i = 0; i < FDecimalGroups->Count(); ++i)
        ApplyNumberFormat(ofThisSet(FDecimalGroups->ValueFromIndex(i)), StrToIntDef(FDecimalGroups->Names(i), 0), false);
}

void TdmKWAT27::cdsMainAfterOpen(TDataSet* DataSet)
{
    // The framework's step goes first, then the module's set-up, so that the labels, flags and
    // handlers set here are the ones that stay.
    TdmBase::cdsMainAfterOpen(DataSet);
    SetupHeadFields();
    // Labels and handlers set up above are converted as at the first read.
    InstallCodeConversion(DataSet);
    // The view is told last, when labels, visibility and formats are final, so what the form
    // changes in its layout is not overwritten.
    if (IInspectionFormView* view = View())
        view->FieldsOpened(cdsMain);
}

void TdmKWAT27::cdsBody1AfterOpen(TDataSet* DataSet)
{
    // The fields are set up, laid out and bound to their defect rows before
    // the framework's step tells the form the body is open again.
    SetupBodyFields();
    if (IInspectionFormView* view = View())
        view->FieldsOpened(cdsBody1);
    OpenFoot();
    TdmDouble::cdsBody1AfterOpen(DataSet);
}

void TdmKWAT27::cdsFootAfterOpen(TDataSet* DataSet)
{
    SetupFootFields();
    // Bound to the items opened again, the defect rows' fields are new.
    InstallCodeConversion(DataSet);
    if (IInspectionFormView* view = View())
        view->FieldsOpened(cdsFoot);
}

// ---------------------------------------------------------------------------
// Defect reasons

void TdmKWAT27::cdsFootTC005Validate(TField* Sender)
{
    // An empty reason code is accepted without a look-up.
    if (Sender->AsString().IsEmpty())
        return;
    Variant row;
    // The look-up fills row with what it found, and its first value becomes the reason text shown
    // beside the code.
    CheckCodeValue(Sender, "QMSMH", "01", VarArrayOf({Sender->AsString()}), row, "E");
    SetFieldText(cdsFoot->FieldByName("TC005C"), RowText(row, 1));
}

void TdmKWAT27::cdsFootTC006Validate(TField* Sender)
{
    // Zero is allowed, only a negative count is refused. The message is shown first; Abort then
    // raises a silent exception, which keeps the value from being accepted.
    if (CompareFloat(Sender->AsFloat(), 0) < 0) {
        Brokers->ShowCodedMessage("E", "100012");
        Abort();
    }
}

// ---------------------------------------------------------------------------
// Keys of a new document

void TdmKWAT27::CopyKeysToBody()
{
    // The items must have their final keys before the defect rows copy from them, so the inherited
    // step cannot move below.
    inherited::CopyKeysToBody();
    IInspectionFormView* view = View();
    if (!view || !view->SyncDefectKeys())
        CopyKeysToFoot();
}

void TdmKWAT27::CopyKeysToFoot()
{
    // With no items, or with either set closed, there are no defect rows to key, and the call
    // returns quietly.
    if (!cdsBody1->Active() || !cdsFoot->Active() || cdsBody1->IsEmpty())
        return;
    TStringList* data = Brokers->ServerData;
    // A filled H11_KEY means the defect keys are taken from the head, pairing M11_KEY with
    // H11_KEY; otherwise they come from the current item, pairing D11_KEY with F11_KEY.
    const bool byHead = !Trim(data->Values("H11_KEY")).IsEmpty();
    const AnsiString fromList = byHead ? data->Values("M11_KEY") : data->Values("D11_KEY");
    const AnsiString toList = byHead ? data->Values("H11_KEY") : data->Values("F11_KEY");
    TDataSet* from = byHead ? static_cast<TDataSet*>(cdsMain) : cdsBody1;
    std::vector<std::pair<AnsiString, AnsiString>> pairs;
    // The lists are matched by position and the longer one is cut: "A,B,C" against "X,Y" gives A
    // to X and B to Y, and C is ignored.
    const int n = std::min(TokenCount(fromList, ","), TokenCount(toList, ","));
    for (int i = 1; i <= n; ++i)
        pairs.emplace_back(Trim(GetToken(fromList, ",", i)), Trim(GetToken(toList, ",", i)));
    AnsiString failed;
    // When the source is cdsBody1, the walk itself supplies the right key values, since from then
    // stands on the item being visited.
    ForEveryBodyRow(cdsBody1, dsBody1, [&] {
        TDataSetEventRec footEvents;
        // With the events off, Edit does not run the AfterEdit stamp, so writing the keys does not
        // mark the defect rows as changed by the user.
        SaveAndClearDataSetEvents(cdsFoot, footEvents);
        TScopeExit restore([&] {
            if (cdsFoot->State() == dsEdit || cdsFoot->State() == dsInsert)
                cdsFoot->Cancel();
            RestoreDataSetEvents(cdsFoot, footEvents);
        });
        // cdsFoot is nested in the item, so First to Eof covers the defect rows of the current
        // item only; the outer walk brings the others.
        for (cdsFoot->First(); !cdsFoot->Eof(); cdsFoot->Next()) {
            try {
                cdsFoot->Edit();
                for (const auto& [source, target] : pairs) {
                    TField* s = from->FindField(source);
                    TField* t = cdsFoot->FindField(target);
                    // Values are compared as text and an equal one is not written again. A key
                    // name unknown to either data set is skipped.
                    if (s && t && t->AsString() != s->AsString())
                        t->SetValue(s->Value());
                }
                cdsFoot->Post();
            } catch (const std::exception& e) {
                // The failed row is taken out of edit so that Next can go on. The remaining rows
                // are still tried, and only the first message is kept for the exception raised at
                // the end.
                cdsFoot->Cancel();
                if (failed.IsEmpty())
                    failed = e.what();
            }
        }
    });
    // A defect row left with the placeholder keys would be refused by the
    // server or stored under no item: the save fails instead.
    if (!failed.IsEmpty())
        throw std::runtime_error("The item keys could not be written into every defect row: " + failed.str());
}
