// TfrmRadical: what happens between the user and the document form: the
// function keys (the look-up keys go on to the common form's
// LookupKeyDown), the F2 look-up window that fills fields from the chosen
// rows, the date and phrase pickers, F1 help and the user's rights.

#include "framework/RadicalCF.h"

#include "framework/knlRadical.h"

#include "host/Brokers.h"
#include "host/LibStrs.h"
#include "host/LibVCLs.h"
#include "platform/db/UserRights.h"
#include "platform/rtl/ScopeGuards.h"

#include "platform/db/DB.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/grids/DBGrids.h"
#include "platform/ui/stdctrls/StdCtrls.h"
#include "platform/ui/gridkit/wwdbcomb.h"
#include "platform/ui/gridkit/wwdbgrid.h"

#include <cctype>

namespace {

// The grid Control is, or the grid it is the in-place editor of.
TCustomGrid* GridOf(TWinControl* Control)
{
    // Callers pass ActiveControl() unchecked, and it can be nullptr; the answer is then "no grid",
    // the same as for an ordinary edit.
    if (!Control)
        return nullptr;
    if (auto* grid = dynamic_cast<TCustomGrid*>(Control))
        return grid;
    // Looks one level up only: an in-place editor's parent is the grid itself. A control nested
    // deeper inside a grid is not recognised.
    return dynamic_cast<TCustomGrid*>(Control->Parent());
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The field's name from its third character on, three characters, when its
// third character is a digit; '' otherwise.
AnsiString HelpDigits(const AnsiString& FieldName)
{
    // Character positions start at 1. "TA001" gives "001" and "TA036C" gives "036", but "TAC04"
    // gives '' because its third character is a letter. Only that third character is tested for
    // being a digit.
    if (FieldName.Length() < 3 || !IsDigit(FieldName[3]))
        return {};
    return FieldName.SubString(3, 3);
}

// The form's control a data set's control-type line names as the custom
// editor of Field ("TA006;CustomEdit;cboTA006;F"), or nullptr.
TComponent* CustomEditOf(TCustomForm* Form, TField* Field)
{
    TDataSet* ds = Field->DataSet();
    if (!ds)
        return nullptr;
    TStrings* lines = wwDataSetControlType(ds);
    for (int i = 0; i < lines->Count(); ++i) {
        const AnsiString line = lines->Strings(i);
        // Tokens count from 1, so in the example above token 1 is the field, 2 the kind and 3 the
        // control's name. The first matching line decides, even when the form has no component of
        // that name.
        if (SameText(GetToken(line, ";", 1), Field->FieldName()) && SameText(GetToken(line, ";", 2), "CustomEdit"))
            return Form->FindComponent(GetToken(line, ";", 3));
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Keys

void TfrmRadical::FormKeyDown(TObject*, WORD& Key, TShiftState Shift)
{
    switch (Key) {
    case VK_F1:
        ShowHelp();
        break;
    case VK_F2:
        // A key the user presses must open the real window, so the mode goes back to 0 before the
        // look-up runs; 1 and 2 belong to GetBaseClassParam and SetReturn.
        LookupComboMode = 0;
        LookupKeyPreview(Key);
        break;
    case 'V':
        // The whole shift set is compared, so Ctrl+V alone, or Ctrl+Alt+Shift+V, does nothing
        // here.
        if (Shift == TShiftState{ssCtrl, ssAlt})
            ShowFileProperties(ModulePath);
        break;
    default:
        LookupKeyPreview(Key);
        break;
    }
}

void TfrmRadical::FormKeyPress(TObject*, char& Key)
{
    // A grid and its in-place editor keep Enter for themselves.
    if (Key != '\r' || GridOf(ActiveControl()))
        return;
    // Clearing the key keeps the focused control from handling the same Enter after the focus has
    // moved on. The two zeros in the message ask for the next control in tab order.
    Key = 0;
    Perform(WM_NEXTDLGCTL, 0, 0);
}

void TfrmRadical::FocusLookupControl(TWinControl* Control)
{
    // For a grid or its editor nothing is done, so the focus stays in the cell where the look-up
    // began.
    if (!GridOf(Control))
        inherited::FocusLookupControl(Control);
}

// ---------------------------------------------------------------------------
// Look-ups

void TfrmRadical::OpenLookupWindow(TField* Field, const AnsiString& Table, const AnsiString& QueryID, const Variant& Keys)
{
    // The empty target list makes the field itself the one that is filled.
    OpenLookupWindowEx(Field, "", Table, QueryID, Keys, false, false);
}

void TfrmRadical::GetBaseClassParam(TObject* Sender, TInteraParam* Param)
{
    if (!Param)
        return;
    // In mode 1 the F2 logic of LookupKeyDown leaves its look-up arguments in LookupParams instead
    // of opening a window. The control that asked then shows the look-up itself and hands the
    // chosen row back through SetReturn.
    LookupComboMode = 1;
    // Runs on an exception too; otherwise the form would be stuck in recording mode.
    TScopeExit normal([this] { LookupComboMode = 0; });
    // Emptied first, so that a control without a look-up does not report the arguments recorded
    // for an earlier one.
    LookupParams = OleVariant();
    WORD key = VK_F2;
    LookupKeyDown(key, dynamic_cast<TWinControl*>(Sender));
    Param->F2Params = LookupParams;
    Param->DateType = DateType;
    Param->DateSeparator = DateSeparator;
    // Each pair of rights folds into one flag: it is set when the user has either of the two.
    Param->Rights32Or34 = HasRight(Rights, rightPriceFields) || HasRight(Rights, rightPriceReadOnly);
    Param->Rights33Or35 = HasRight(Rights, rightAmountFields) || HasRight(Rights, rightAmountReadOnly);
    Param->FastInputEnabled = FastInputEnabled;
    // Both procedures capture the form, so Param must not call them once the form is freed.
    Param->ToUIProc = [this](Variant& v) { ToUIProc(v); };
    Param->DBToUIProc = [this](Variant& v) { DBToUIProc(v); };
    Param->FormCaption = Caption();
    Param->UICodePage = UICodePage();
}

void TfrmRadical::SetReturn(TObject* Sender, TObject* Obj)
{
    auto* answer = dynamic_cast<TInteraReturn*>(Obj);
    if (!answer)
        return;
    LookupComboMode = 2;
    TScopeExit normal([this] { LookupComboMode = 0; });
    // The rows must be in place before LookupKeyDown runs: in mode 2 the same F2 logic takes them
    // as the user's choice, so the fields are filled as if the window had been open.
    LookupReturn = answer->Rows;
    WORD key = VK_F2;
    LookupKeyDown(key, dynamic_cast<TWinControl*>(Sender));
}

void TfrmRadical::OpenLookupWindowEx(TField* Field, const AnsiString& TargetFields, const AnsiString& Table,
    const AnsiString& QueryID, const Variant& Keys, bool Flag3, bool Flag9)
{
    if (!Field)
        return;
    const AnsiString targets = TargetFields.IsEmpty() ? Field->FieldName() : TargetFields;

    // The text typed so far: the active edit's (a number without its
    // thousands separators), otherwise the field's.
    TCustomEdit* edit = Active() ? dynamic_cast<TCustomEdit*>(ActiveControl()) : nullptr;
    AnsiString typed;
    if (edit) {
        typed = edit->Text();
        if (Field->DataType() == ftFloat)
            typed = ReplaceAll(typed, ",", "", false);
    } else {
        typed = Field->Text();
    }

    Variant rows;
    Brokers->OpenLookupWindow(Table, QueryID, Keys, typed, Flag3, Flag9, "", Handle(), "", "", "", rows);
    // A cancelled window or an empty choice ends here, before any field or edit is touched.
    if (!VarIsArray(rows) || VarArrayHighBound(rows, 1) < VarArrayLowBound(rows, 1))
        return;

    TDataSet* ds = Field->DataSet();
    const int first = VarArrayLowBound(rows, 1);
    const int last = VarArrayHighBound(rows, 1);
    const int targetCount = TokenCount(targets, ";");
    try {
        for (int r = first; r <= last; ++r) {
            const Variant row = rows[r];
            if (VarIsArray(row)) {
                const int low = VarArrayLowBound(row, 1);
                const int high = VarArrayHighBound(row, 1);
                // Targets and columns pair up by position until the shorter list ends:
                // "TA036;TA036C" with the row ("W02", name) puts the code in TA036 and the name in
                // TA036C.
                for (int i = 0; i < targetCount && low + i <= high; ++i) {
                    const AnsiString name = Trim(GetToken(targets, ";", i + 1));
                    TField* target = name.IsEmpty() || !ds ? nullptr : ds->FindField(name);
                    // A name that is empty or unknown to the data set leaves its column unused;
                    // the later pairs keep their positions.
                    if (!target)
                        continue;
                    const AnsiString value = VarToStr(row[low + i]);
                    // The active edit takes just the first value that finds its field. Clearing
                    // the pointer keeps the next columns, such as the name after the code, from
                    // overwriting it.
                    if (edit) {
                        edit->SetText(value);
                        edit->SelectAll();
                        edit = nullptr;
                    }
                    // A combo serving as the field's custom editor holds text of its own, so it is
                    // set along with the field.
                    if (auto* combo = dynamic_cast<TwwDBComboDlg*>(CustomEditOf(this, target)))
                        combo->SetText(value);
                    SetFieldText(target, value);
                }
            }
            // A single row leaves the record open for further editing. With several, each row is
            // posted and a new record appended, after the last one too: three rows fill three
            // records and leave an empty fourth being inserted.
            if (last > first && ds) {
                ds->Post();
                ds->Append();
            }
        }
    } catch (const std::exception& e) {
        WriteAlertLog("Class RadicalCF-461", e.what(), "D");
        // The rethrow passes the error on with its type. Rows posted before it stay in the data
        // set.
        throw;
    }
}

// ---------------------------------------------------------------------------
// Pickers

void TfrmRadical::PickDate(TField* Field)
{
    if (!Field)
        return;
    TDateTime start = Date();
    if (Field->DataType() == ftDate || Field->DataType() == ftDateTime) {
        // A stored date of zero counts as no date, and the picker then starts on today.
        if (!Field->IsNull() && Field->AsDateTime() != 0)
            start = Field->AsDateTime();
    } else if (!Field->AsString().IsEmpty() && IsValidYYYYMMDD(Field->AsString())) {
        start = YYYYMMDDToDate(Field->AsString());
    }
    const AnsiString answer = Brokers->ShowInputDay(DateType > 3, FormatDateTime("yyyymmdd", start));
    // Anything but a valid eight-digit date, such as the answer to a cancelled picker, leaves the
    // field as it was.
    if (answer.Length() != 8 || !IsValidYYYYMMDD(answer))
        return;
    // The picker answers YYYYMMDD; the field's text is the company's layout,
    // which is what its input handler reads. A field without one takes the
    // date as it is stored.
    const TDateTime picked = YYYYMMDDToDate(answer);
    // SetText goes through the OnSetText handler; SetAsDateTime and SetAsString store the value
    // past it.
    if (Field->OnSetText)
        Field->SetText(DateToStrStyle(DateType, DateSeparator, picked));
    else if (Field->DataType() == ftDate || Field->DataType() == ftDateTime)
        Field->SetAsDateTime(picked);
    else
        Field->SetAsString(answer);
}

void TfrmRadical::PickPhrase(TField* Field)
{
    if (!Field)
        return;
    const AnsiString answer = Brokers->GetPhrase(Field->AsString());
    // An empty answer counts as cancelled, so this picker cannot clear a field.
    if (!answer.IsEmpty())
        SetFieldText(Field, answer);
}

// ---------------------------------------------------------------------------
// Help

void TfrmRadical::ShowHelp()
{
    AnsiString id;
    GetProgramID(id);
    // The fourth character chooses the help family below, so a shorter id has no help.
    if (id.Length() < 4)
        return;
    // toupper is undefined for negative values, which a plain char can hold, hence the cast.
    const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(id[4])));
    AnsiString family;
    switch (kind) {
    case 'I':
    case 'Q': family = "1"; break;
    case 'A': family = "6"; break;
    case 'M': family = "8"; break;
    default: return;
    }
    const AnsiString base = family + (kind == 'I' ? "1" : "4") + id.SubString(id.Length() - 1, 2);
    AnsiString keyword;
    GetHelpKeyword(base, keyword);
    if (TBrokers::IsPresent(Brokers->HostObject))
        Brokers->HostObject.OleProcedure("CallHelp", VarArrayOf({id.SubString(1, 3), keyword}));
}

void TfrmRadical::GetHelpKeyword(const AnsiString& Base, AnsiString& Keyword)
{
    // The fallback, 84050000 for base 8405, stands whenever no branch below finds something more
    // exact.
    Keyword = Base + "0000";
    TWinControl* control = Active() ? ActiveControl() : nullptr;
    if (!control)
        return;
    // A keyword set on the control wins and is used whole, without Base.
    if (IsPublishedProp(control, "HelpKeyword") && !GetStrProp(control, "HelpKeyword").IsEmpty()) {
        Keyword = GetStrProp(control, "HelpKeyword");
        return;
    }
    // GridOf also finds the grid behind an in-place editor, so a cell being edited gets its
    // column's keyword, not that of a data edit.
    auto* grid = dynamic_cast<TCustomDBGrid*>(GridOf(control));
    if (!grid && IsPublishedProp(control, "DataField") && !GetStrProp(control, "DataField").IsEmpty()) {
        auto* source = IsPublishedProp(control, "DataSource")
            ? dynamic_cast<TDataSource*>(GetObjectProp(control, "DataSource"))
            : nullptr;
        const AnsiString digits = HelpDigits(GetStrProp(control, "DataField"));
        // Only fields of cdsMain have keywords of their own: TA001 under 8405 gives 84051001.
        // Edits on other data sets keep the fallback.
        if (source && source->DataSet() && source->DataSet()->Name() == "cdsMain" && !digits.IsEmpty())
            Keyword = Base + "1" + digits;
        return;
    }
    if (grid && grid->SelectedField()) {
        const AnsiString digits = HelpDigits(grid->SelectedField()->FieldName());
        // The 2 marks a grid column: TB012 under 1101 gives 11012012.
        if (!digits.IsEmpty())
            Keyword = Base + "2" + digits;
    }
}

// ---------------------------------------------------------------------------
// Rights

void TfrmRadical::ApplyUserRights(const AnsiString& PowerData, const AnsiString& AGroupList, const AnsiString& AExPower)
{
    // Starting from the rights of empty power data means that the early return below leaves no
    // command right from before, while the group list and ExPower are already the new ones.
    Rights = PowerDataRights("");
    GroupList = AGroupList;
    ExPower = AExPower;
    if (PowerData.IsEmpty()) {
        Brokers->ShowCodedMessage("E", "000004", {AnsiString()});
        return;
    }
    Rights = PowerDataRights(PowerData.str());
}
