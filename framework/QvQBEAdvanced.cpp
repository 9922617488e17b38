// TQBEForm: the advanced page, terms added one by one to a read-only
// condition text, and the sort list; and the body page, its terms for the
// body records.

#include "framework/QvQBE.h"
#include "framework/QvQBE_p.h"

#include "framework/BaseCD.h"
#include "framework/RadicalCD.h"
#include "framework/RadicalCF.h"

#include "controls/ChkList.h"
#include "controls/FDbChkBox.h"
#include "platform/db/DBClient.h"
#include "host/LibStrs.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/gridkit/wwdbcomb.h"
#include "platform/ui/gridkit/wwdbgrid.h"
#include "platform/ui/stdctrls/RadioGroup.h"

#include <algorithm>

using namespace detail::qbe;

namespace {

// The advanced page's operators, by position.
const char* const kAdvancedOperators[] = {"=", ">=", "<=", ">", "<", "<>"};

} // namespace

// Both pages share one routine; the flag picks the controls, name list, data set and scratch field
// of the advanced page (false) or the body page (true).
void TQBEForm::cboFieldChange(TObject*) { SetupValueEditor(false); }
void TQBEForm::cboField2Change(TObject*) { SetupValueEditor(true); }

// Everything is first put back to a plain, empty text box, and only then are the numeric filter,
// the date handlers and the list or check box added. An early return, when no field is chosen or
// found, therefore leaves a usable plain editor with nothing left over from the previous field.
void TQBEForm::SetupValueEditor(bool Body)
{
    TComboBox* fields = Body ? cboField2 : cboField;
    TwwDBComboBox* values = Body ? cboValue2 : cboValue;
    TFDbCheckBox* check = Body ? ckbValue2 : ckbValue;
    TStringList* names = Body ? FBodyFieldNames : FFieldNames;
    TDataSet* dataSet = Body ? FBodyDataSet : FDataSet;
    TField* qbe = (Body ? cdsTemp2 : cdsTemp)->FieldByName("QBE");
    // The last field's handlers go first, so that emptying is not refused.
    qbe->OnGetText = {};
    qbe->OnSetText = {};
    qbe->OnValidate = {};
    qbe->SetEditMask("");
    qbe->Clear();
    values->OnKeyPress = {};
    values->OnExit = {};
    values->Items()->Clear();
    values->SetMapList(false);
    values->SetStyle(csDropDown);
    values->SetVisible(true);
    check->SetVisible(false);
    const int index = fields->ItemIndex();
    // The position in the combo box is also the position in the name list, so both must be filled
    // in the same order and neither sorted alone.
    TField* field = dataSet && index >= 0 && index < names->Count() ? dataSet->FindField(names->Strings(index)) : nullptr;
    if (!field)
        return;
    const TFieldType t = field->DataType();
    // AddTerm tests the same five types to decide whether a value is written as a number; keep the
    // two lists alike.
    if (t == ftSmallint || t == ftInteger || t == ftWord || t == ftFloat || t == ftBytes)
        values->OnKeyPress = MakeEvent(this, &TQBEForm::ForFloatKeyPress);
    if (auto* dm = dynamic_cast<TdmRadical*>(dataSet->Owner())) {
        const std::string upper = Upper(field->FieldName().str());
        // A field's kind is recognised by the display handler it carries, so a date field without
        // that handler is edited as plain text. The two columns named here count as dates whatever
        // their handler.
        if (upper == "CREATE_DATE" || upper == "MODI_DATE" || field->OnGetText == MakeEvent(dm, &TdmRadical::DateFieldGetText)) {
            dm->DateFieldEditMask(qbe);
            qbe->OnGetText = MakeEvent(dm, &TdmRadical::DateFieldGetText);
            qbe->OnSetText = MakeEvent(dm, &TdmRadical::DateFieldSetText);
            qbe->OnValidate = MakeEvent(dm, &TdmRadical::DateFieldValidate);
            values->OnExit = MakeEvent(this, &TQBEForm::DateFieldDBComboDlgExit);
        } else if (field->OnGetText == MakeEvent(dm, &TdmRadical::YMFieldGetText)) {
            dm->YMFieldEditMask(qbe);
            qbe->OnGetText = MakeEvent(dm, &TdmRadical::YMFieldGetText);
            qbe->OnSetText = MakeEvent(dm, &TdmRadical::YMFieldSetText);
            qbe->OnValidate = MakeEvent(dm, &TdmRadical::YMFieldValidate);
        } else if (field->OnGetText == MakeEvent(dm, &TdmRadical::YearFieldGetText)) {
            dm->YearFieldEditMask(qbe);
            qbe->OnGetText = MakeEvent(dm, &TdmRadical::YearFieldGetText);
            qbe->OnSetText = MakeEvent(dm, &TdmRadical::YearFieldSetText);
        }
    }
    // The control type: the form's grid over the data set holds it (its
    // combo boxes on the form), else the data set's own line.
    AnsiString first, second;
    // The grid is found by its component name, gdHead or gdBody1, on the owner form. Without it,
    // or when it knows no type for the field, the data set's own lines decide.
    auto* grid = Owner() ? dynamic_cast<TwwDBGrid*>(Owner()->FindComponent(Body ? "gdBody1" : "gdHead")) : nullptr;
    AnsiString type = grid ? grid->GetControlType(field->FieldName(), &first, &second) : AnsiString();
    if (type.IsEmpty()) {
        TStrings* lines = wwDataSetControlType(dataSet);
        // A line reads field;type;first;second: "STATUS;CheckBox;Y;N" gives the type CheckBox with
        // Y checked and N unchecked. The first line for the field wins.
        for (int i = 0; lines && i < lines->Count(); ++i)
            if (SameText(GetToken(lines->Strings(i), ";", 1), field->FieldName())) {
                type = GetToken(lines->Strings(i), ";", 2);
                first = GetToken(lines->Strings(i), ";", 3);
                second = GetToken(lines->Strings(i), ";", 4);
                break;
            }
    }
    if (SameText(type, "CustomEdit")) {
        // For this type the first parameter is the name of a combo box on the owner form; if it
        // isn't found, the plain editor stays.
        if (auto* combo = Owner() ? dynamic_cast<TwwDBComboBox*>(Owner()->FindComponent(first)) : nullptr) {
            values->Items()->Assign(combo->Items());
            values->SetStyle(combo->Style());
            values->SetMapList(combo->MapList());
        }
    } else if (SameText(type, "CheckBox")) {
        check->SetValueChecked(first);
        check->SetValueUnchecked(second);
        values->SetVisible(false);
        // Visibility is also state: AddTerm looks at it to decide which control gets the focus
        // when the value is missing.
        check->SetVisible(true);
    }
}

// Setting Key to 0 swallows the keystroke. With "1.5" in the box a second "." is dropped. A "-"
// passes at any position, so whether the whole text is a number is settled only by InvariantNumber
// in AddTerm.
void TQBEForm::ForFloatKeyPress(TObject* Sender, char& Key)
{
    auto* box = dynamic_cast<TCustomComboBox*>(Sender);
    if (Key == '.' && box && box->Text().Pos(".") > 0)
        Key = 0;
    else if (!(Key >= '0' && Key <= '9') && Key != '-' && Key != '.' && Key != '\b')
        Key = 0;
}

void TQBEForm::DateFieldDBComboDlgExit(TObject* Sender)
{
    auto* box = dynamic_cast<TwwDBComboBox*>(Sender);
    if (!box || !FDataSet)
        return;
    AnsiString separator = "/";
    int type = 1;
    DateLayout(type, separator);
    std::string rest = box->Text().str();
    // Each separator character is removed, then blanks are trimmed: "    /  /  " comes out empty
    // and is cleared, while "2024/01/05" leaves "20240105" and stays.
    for (char c : separator.str())
        rest.erase(std::remove(rest.begin(), rest.end(), c), rest.end());
    if (!box->Text().IsEmpty() && TrimStd(rest).empty()) {
        box->SetText("");
        // The scratch field is emptied along with the box, so AddTerm sees a missing value and not
        // leftover separators.
        if (TField* qbe = box->DataSource() && box->DataSource()->DataSet() ? box->DataSource()->DataSet()->FindField("QBE") : nullptr)
            qbe->Clear();
    }
}

void TQBEForm::BbAssignClick(TObject*) { AddTerm(false); }
void TQBEForm::BbAssign2Click(TObject*) { AddTerm(true); }

// Builds one bracketed term, "(column operator value)", from the page's controls and appends it to
// the page's memo. The pending edit must be committed before the scratch field is read, otherwise
// the previous value would be used.
void TQBEForm::AddTerm(bool Body)
{
    TComboBox* fields = Body ? cboField2 : cboField;
    TWinControl* values = (Body ? ckbValue2 : ckbValue)->Visible() ? static_cast<TWinControl*>(Body ? ckbValue2 : ckbValue)
                                                                  : static_cast<TWinControl*>(Body ? cboValue2 : cboValue);
    TComboBox* ops = Body ? CbOperator2 : CbOperator;
    TStringList* names = Body ? FBodyFieldNames : FFieldNames;
    TDataSet* dataSet = Body ? FBodyDataSet : FDataSet;
    const AnsiString alias = Body ? FBodyTable : FAlias;
    const AnsiString expressions = Body ? FBodyFieldExpressions : FFieldExpressions;
    TMemo* memo = Body ? Memo2 : Memo1;
    TRadioGroup* logic = Body ? rgLogic2 : rgLogic;
    // Leaving the value box writes the scratch field; a value its
    // validation refused keeps the focus there, and adds nothing.
    try {
        SetActiveControl(nullptr);
    } catch (const EAbort&) {
        return;
    }
    if (ActiveControl())
        return;
    TField* qbe = (Body ? cdsTemp2 : cdsTemp)->FieldByName("QBE");
    std::string value = qbe->IsNull() ? std::string() : qbe->AsString().str();
    if (value.empty()) {
        ShowError(0);
        if (values->CanFocus())
            values->SetFocus();
        return;
    }
    const int index = fields->ItemIndex();
    if (index < 0 || index >= names->Count() || !dataSet)
        return;
    const std::string name = names->Strings(index).str();
    // A list item holds the padded label, a tab and the column; the column is what goes into the
    // SQL text when it is an expression.
    const std::string column = AfterTab(fields->Items()->Strings(index).str());
    TField* field = dataSet->FindField(AnsiString(name));
    const bool numeric = field && (field->DataType() == ftSmallint || field->DataType() == ftInteger
                                      || field->DataType() == ftWord || field->DataType() == ftFloat
                                      || field->DataType() == ftBytes);
    // The operator list is read by position: 0 to 5 index kAdvancedOperators, 6 and above are the
    // "like" forms. No choice counts as "=".
    const int op = ops->ItemIndex() < 0 ? 0 : ops->ItemIndex();
    std::string opText, v;
    if (op < 6) {
        opText = kAdvancedOperators[op];
        // A numeric 12.5 is written bare, a text O'Neil becomes 'O''Neil'. Quoted text is never
        // empty, so the check below stops only an unreadable number.
        v = numeric ? InvariantNumber(value) : QuotedStr(AnsiString(value)).str();
        if (v.empty())
            return;
    } else {
        opText = "like";
        // The percent signs are added before quoting so that they end up inside the quotes: AB
        // gives 'AB%' for 6, '%AB' for 7 and '%AB%' beyond. Numeric fields are quoted here too.
        v = QuotedStr(AnsiString(op == 6 ? value + "%" : op == 7 ? "%" + value : "%" + value + "%")).str();
    }
    // A column that occurs as a whole word in the expressions text is written as it stands; any
    // other gets the table alias, such as T.QTY, or the bare name when the alias is empty.
    const bool qualified = TdmBase::FindWholeWord(AnsiString(column), expressions) == 0;
    const std::string dot = alias.IsEmpty() ? "" : ".";
    std::string term;
    if (!qualified)
        term = "(" + column + " " + opText + " " + v + ")";
    else if (!numeric && (Upper(name) == "CREATE_DATE" || Upper(name) == "MODI_DATE")) {
        auto* f = dynamic_cast<TfrmRadical*>(Owner());
        if (f && f->SQLType != 0)
            return;
        // Only the first eight characters are compared, so 20240105 also matches a stored value
        // that continues after the date.
        term = "(SUBSTRING(" + alias.str() + dot + name + " ,1,8 ) " + opText + " " + v + ")";
    } else
        term = "(" + alias.str() + dot + name + " " + opText + " " + v + ")";
    // The first term carries no joining word; later ones start with it on their own line, as in "
    // OR (T.B = 2)". Only the single terms are bracketed, so in a mixed condition AND binds before
    // OR.
    if (memo->Lines()->Count() > 0)
        memo->Lines()->Add(AnsiString("  " + std::string(logic->ItemIndex() == 1 ? "OR" : "AND") + " " + term));
    else
        memo->Lines()->Add(AnsiString(term));
}

// AddTerm looks at the line count, so after clearing the next term again starts without AND or OR.
void TQBEForm::BBClearClick(TObject*) { Memo1->Lines()->Clear(); }
void TQBEForm::BBClear2Click(TObject*) { Memo2->Lines()->Clear(); }

void TQBEForm::ListBox1DblClick(TObject*)
{
    const int i = ListBox1->ItemIndex();
    if (i < 0)
        return;
    const AnsiString item = ListBox1->Items()->Strings(i);
    // The item is copied, not moved, and a second double-click adds nothing, so a column enters
    // the sort list once.
    if (ListBox2->Items()->IndexOf(item) < 0)
        ListBox2->Items()->Add(item);
}

void TQBEForm::ListBox2DblClick(TObject*)
{
    const int i = ListBox2->ItemIndex();
    if (i >= 0)
        ListBox2->Items()->Delete(i);
}

void TQBEForm::ListBox2DragOver(TObject*, TObject* Source, int, int, TDragState, bool& Accept)
{
    // Only reordering within the list is accepted; a drag from any other control is refused.
    Accept = Source == ListBox2;
}

void TQBEForm::ListBox2DragDrop(TObject*, TObject* Source, int X, int Y)
{
    // The dragged item goes to the place of the item it is dropped on, or
    // to the end below the last; its check mark goes with it.
    const int from = ListBox2->ItemIndex();
    const int count = ListBox2->Items()->Count();
    if (Source != ListBox2 || from < 0 || from >= count)
        return;
    int to = ListBox2->ItemAtPos({X, Y}, true);
    // After the deletion below count - 1 items remain, so inserting at this index appends.
    if (to < 0)
        to = count - 1;
    if (to == from)
        return;
    const AnsiString item = ListBox2->Items()->Strings(from);
    // Read before the deletion, because the mark disappears with the item.
    const bool descending = ListBox2->GetChecked(from);
    ListBox2->Items()->Delete(from);
    // The target index is used unadjusted in both directions. From A B C D, dragging A onto C
    // gives B C A D, and dragging D onto B gives A D B C.
    ListBox2->Items()->Insert(to, item);
    ListBox2->SetChecked(to, descending);
    ListBox2->SetItemIndex(to);
}
