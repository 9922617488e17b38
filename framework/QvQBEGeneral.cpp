// TQBEForm: the general page, a grid of condition rows (field, operator,
// value, AND/OR) with a pick list of the queryable fields and of their
// stored codes.

#include "framework/QvQBE.h"
#include "framework/QvQBE_p.h"

#include "framework/RadicalCD.h"

#include "host/LibStrs.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/gridkit/wwdbcomb.h"
#include "platform/ui/gridkit/wwdbgrid.h"

using namespace detail::qbe;

namespace {

// 0 text, 1 numeric, -1 not queryable.
int FieldTypeKind(TFieldType t)
{
    // Text types are settled first; any other type is queryable only if IsNumericKind accepts it.
    // FillRecordInfos leaves out the fields that get -1.
    if (t == ftString || t == ftFixedChar || t == ftWideString)
        return 0;
    return IsNumericKind(t) ? 1 : -1;
}

// The odd and the even data rows of the condition grid.
constexpr TColor kOddRowColor = static_cast<TColor>(0xECFFFB);
constexpr TColor kEvenRowColor = static_cast<TColor>(0xE7F9CE);

// The control type the data set carries for a field ("CheckBox", ...).
AnsiString DataSetControlType(TDataSet* ds, const AnsiString& field)
{
    // The list may be null, which the loop condition covers. Each line is cut at its semicolons:
    // token 1 is the field, token 2 the control type, so "FLAG;CheckBox;Y;N" gives "CheckBox" for
    // FLAG. A field without a line gives an empty text.
    TStrings* lines = wwDataSetControlType(ds);
    for (int i = 0; lines && i < lines->Count(); ++i)
        if (SameText(GetToken(lines->Strings(i), ";", 1), field))
            return GetToken(lines->Strings(i), ";", 2);
    return AnsiString();
}

// The stored form of a date (YYYYMMDD) or a year-month (YYYYMM) typed in
// the company layout; false, with the message line that says so, when the
// text is none.
bool ToStoredForm(bool IsDate, const AnsiString& Text, int DateType, const AnsiString& Separator, AnsiString& Stored,
    int& MessageLine)
{
    if (IsDate) {
        Stored = DateTextToYYYYMMDD(Text, DateType, Separator);
        MessageLine = 6;
        return Stored != "0" && IsValidYYYYMMDD(Stored);
    }
    Stored = YearMonthToSQL(Text, DateType, Separator);
    MessageLine = 7;
    // Characters 5 and 6 are the month: "202403" gives 3. Text that is no number gives 0, which
    // the range check below refuses.
    const int month = StrToIntDef(Stored.SubString(5, 2), 0);
    return Stored.Length() > 5 && month >= 1 && month <= 12;
}

} // namespace

// ---------------------------------------------------------------------------
// The fields a row may query

void TQBEForm::FillRecordInfos()
{
    // The grid shrinks to its heading and one blank row, and the field column loses its pick list,
    // before the data set is looked at. Without a data set the dialog therefore offers no fields.
    FRecordInfos->ClearObjects();
    sg1->SetRowCount(2);
    ClearGridRow(1);
    sg1->SetControlCol(kColField, ccNone);
    if (!FDataSet)
        return;
    // Null when the data set belongs to another kind of owner. Then no field is recognised by its
    // OnGetText handler, and no company mask is fetched.
    auto* dm = dynamic_cast<TdmRadical*>(FDataSet->Owner());
    // The form's head grid holds the combo boxes that map stored codes to
    // the texts the user sees, and the fields shown as check boxes.
    auto* grid = Owner() ? dynamic_cast<TwwDBGrid*>(Owner()->FindComponent("gdHead")) : nullptr;
    const std::string expressions = FFieldExpressions.str();
    std::string fieldList;
    for (int i = 0; i < FDataSet->FieldCount(); ++i) {
        TField* f = FDataSet->Fields().Fields(i);
        if (f->FieldKind() != fkData || !f->Visible() || FieldTypeKind(f->DataType()) < 0)
            continue;
        const std::string name = f->FieldName().str();
        std::string expression = FAlias.str() + "." + name;
        // A field that enters this branch gets its expression from the select list. If the list
        // has text but not the name, the alias form above stands; if the list is empty, the field
        // is left out.
        if (!LastTwoArePositive(name) && FAlias != "ATTACH") {
            std::size_t at = expressions.find(name);
            if (at == std::string::npos) {
                if (expressions.empty())
                    continue;
            } else {
                // The expression is what stands between the preceding comma and the name. With
                // "A.X, B.NAME CUST" and the name CUST that is " B.NAME ", trimmed when it is
                // stored. If nothing stands there, the field falls back to alias and name.
                std::string before = expressions.substr(0, at);
                std::size_t comma = before.rfind(',');
                expression = comma == std::string::npos ? TrimStd(before) : before.substr(comma + 1);
                if (TrimStd(expression).empty())
                    expression = FAlias.str() + "." + name;
            }
        }
        auto* info = New<TRecordInfo>();
        info->Label = Trim(f->DisplayLabel());
        info->DataType = f->DataType();
        info->Expression = AnsiString(TrimStd(expression));
        const std::string upper = Upper(name);
        // Two audit columns count as dates by name alone; other fields are known as dates by the
        // module's handler that displays them.
        info->IsDate = upper == "CREATE_DATE" || upper == "MODI_DATE"
            || (dm && f->OnGetText == MakeEvent(dm, &TdmRadical::DateFieldGetText));
        info->IsYearMonth = dm && f->OnGetText == MakeEvent(dm, &TdmRadical::YMFieldGetText);
        if (dm && (info->IsDate || info->IsYearMonth)) {
            // The company mask, as the module gives it to such a field.
            const AnsiString own = f->EditMask();
            info->IsDate ? dm->DateFieldEditMask(f) : dm->YMFieldEditMask(f);
            info->EditMask = f->EditMask();
            // The module writes its mask into the field itself, so the field's own mask is put
            // back once the record has its copy. Otherwise opening the dialog would change how the
            // field is edited elsewhere.
            f->SetEditMask(own);
        }
        AnsiString editor;
        const AnsiString type = grid ? grid->GetControlType(f->FieldName(), &editor)
                                     : DataSetControlType(FDataSet, f->FieldName());
        if (SameText(type, "CheckBox")) {
            // Without a mask, sg1ValidateEdit makes no date check on the Y or N of a check box.
            info->IsCheckBox = true;
            info->EditMask = "";
        } else if (SameText(type, "CustomEdit") && grid) {
            // For a custom editor the grid gives the name of a component on the form. Its items,
            // text and code parted by a tab, are what GridRowToSQL later uses to turn the shown
            // text into the stored code.
            if (auto* combo = dynamic_cast<TwwDBComboBox*>(Owner()->FindComponent(editor)))
                info->PickList->Assign(combo->Items());
        }
        FRecordInfos->AddObject(f->FieldName() + "=" + info->Label, info);
        fieldList += info->Label.str() + "\t" + name + "\r\n";
    }
    sg1->SetControlCol(kColField, ccPickList, AnsiString(fieldList));
}

void TQBEForm::FillGridFields()
{
    // Starts the grid with one row for each key field that can be queried. FillRecordInfos has to
    // run first, since a key without a record there is passed over.
    if (!FDataSet || !FDataSet->Active())
        return;
    int row = 0;
    for (const std::string& key : Split(FKeyFields.str(), ',')) {
        TField* f = FDataSet->FindField(AnsiString(TrimStd(key)));
        if (!f || !f->Visible() || !FRecordInfos->FindByLabel(Trim(f->DisplayLabel())))
            continue;
        ++row;
        // Row 1 already exists, so the grid grows only from the second key on.
        if (row >= sg1->RowCount())
            sg1->SetRowCount(row + 1);
        SetRowField(row, Trim(f->DisplayLabel()));
    }
    if (row > 0) {
        sg1->SetRow(1);
        sg1->SetCol(kColValue);
    }
}

TRecordInfo* TQBEForm::RowInfo(int Row) const
{
    return FRecordInfos->FindByLabel(Trim(sg1->Cells(kColField, Row)));
}

void TQBEForm::SetRowField(int Row, const AnsiString& Label)
{
    // Puts a field into a row and fits the value cell to it. FLastGridField takes the label at
    // once, so that a later pick of the same label counts as no change and keeps the value.
    sg1->SetCells(kColField, Row, Label);
    FLastGridField = Label;
    sg1->SetCells(kColValue, Row, "");
    // The old field's mask, alignment and pick list must go before the new ones are set, or they
    // would still govern the new value. Operator and AND/OR are filled only where empty, so the
    // user's choice survives a change of field.
    sg1->ResetCellSettings(kColValue, Row);
    if (sg1->Cells(kColOperator, Row).IsEmpty() && !FOperators.empty())
        sg1->SetCells(kColOperator, Row, FOperators.front().first);
    if (sg1->Cells(kColLogic, Row).IsEmpty())
        sg1->SetCells(kColLogic, Row, "AND");
    TRecordInfo* info = FRecordInfos->FindByLabel(Trim(Label));
    if (!info)
        return;
    // Right alignment also tells sg1KeyPress and sg1ValidateEdit to accept numbers only. A numeric
    // field with a pick list is kept out of this branch, because its shown texts need not be
    // digits.
    if (IsNumericKind(info->DataType) && info->PickList->Count() == 0) {
        sg1->SetAlignCell(kColValue, Row, taRightJustify);
    } else if (info->IsCheckBox) {
        sg1->SetControlCell(kColValue, Row, ccCheckBox, "Y\r\nN");
        // Starting at "N" makes the row a complete condition even if the box is never clicked.
        sg1->SetCells(kColValue, Row, "N");
    } else {
        sg1->SetEditMaskCell(kColValue, Row, info->EditMask);
        if (info->PickList->Count() > 0)
            sg1->SetControlCell(kColValue, Row, ccPickList, info->PickList->Text());
    }
}

// ---------------------------------------------------------------------------
// Grid rows

void TQBEForm::ClearGridRow(int Row)
{
    for (int c = 0; c < 4; ++c) {
        sg1->SetCells(c, Row, "");
        sg1->ResetCellSettings(c, Row);
    }
}

void TQBEForm::DeleteGridRow(int Row)
{
    // The row takes its cells' settings with it.
    sg1->RemoveRow(Row);
}

int TQBEForm::RemoveEmptyRows()
{
    int removed = 0;
    // Runs from the bottom up, so that deleting a row does not shift those still to be looked at.
    // The last data row is cleared instead of deleted, yet counted: with two blank rows, row 2
    // goes, row 1 is cleared and the result is 2.
    for (int r = sg1->RowCount() - 1; r >= 1; --r) {
        if (!Trim(sg1->Cells(kColField, r)).IsEmpty())
            continue;
        if (sg1->RowCount() > 2)
            DeleteGridRow(r);
        else
            ClearGridRow(r);
        ++removed;
    }
    return removed;
}

int TQBEForm::NewRowIndex() const
{
    // Gives the index a new row would have, or -1 when none may be added: no fields to query, a
    // row still without a field, or a single row lacking its operator or AND/OR. A heading and two
    // filled rows give 3.
    if (FRecordInfos->Count() == 0)
        return -1;
    for (int r = 1; r < sg1->RowCount(); ++r)
        if (Trim(sg1->Cells(kColField, r)).IsEmpty())
            return -1;
    if (sg1->RowCount() == 2
        && (Trim(sg1->Cells(kColOperator, 1)).IsEmpty() || Trim(sg1->Cells(kColLogic, 1)).IsEmpty()))
        return -1;
    return sg1->RowCount();
}

void TQBEForm::sg1KeyDown(TObject*, WORD& Key, TShiftState Shift)
{
    if (Key == VK_DELETE && Shift.Contains(ssCtrl)) {
        if (sg1->RowCount() > 2)
            DeleteGridRow(sg1->Row());
        else
            ClearGridRow(1);
        Key = 0;
        return;
    }
    if (Key != VK_UP && Key != VK_DOWN)
        return;
    // Blank rows are tidied away before the cursor moves. If there were some, the key is used up,
    // as the rows may have shifted under the cursor.
    if (RemoveEmptyRows() > 0) {
        Key = 0;
        return;
    }
    if (Key == VK_DOWN && sg1->Row() == sg1->RowCount() - 1) {
        const int row = NewRowIndex();
        if (row < 0)
            return;
        Key = 0;
        sg1->SetRowCount(row + 1);
        sg1->SetCells(kColOperator, row, FOperators.empty() ? AnsiString() : FOperators.front().first);
        sg1->SetCells(kColLogic, row, "AND");
        sg1->SetRow(row);
    }
}

void TQBEForm::sg1KeyPress(TObject*, char& Key)
{
    // The right-aligned value cell is the mark of a numeric value.
    if (sg1->Col() != kColValue || sg1->AlignCell(kColValue, sg1->Row()) != taRightJustify)
        return;
    // Only single keys are filtered here; sg1ValidateEdit checks the finished text as a number.
    if ((Key >= '0' && Key <= '9') || Key == '.' || Key == '\b')
        return;
    Key = 0;
}

void TQBEForm::sg1CalcCellColors(TObject*, int, int ARow, TGridDrawState State, TBrush* ABrush, TFont* AFont)
{
    if (ARow < 1 || State.Contains(gdFixed))
        return;
    ABrush->SetColor(ARow % 2 == 1 ? kOddRowColor : kEvenRowColor);
    AFont->SetColor(clBlack);
}

void TQBEForm::sg1MouseDown(TObject*, TMouseButton, TShiftState, int X, int Y)
{
    const TGridCoord cell = sg1->MouseCoord(X, Y);
    if (cell.Y >= 1 && cell.X >= 1 && cell.Y < sg1->RowCount() && !Trim(sg1->Cells(kColField, cell.Y)).IsEmpty())
        RemoveEmptyRows();
}

void TQBEForm::sg1MouseWheelDown(TObject*, TShiftState, TPoint, bool& Handled)
{
    if (RemoveEmptyRows() > 0)
        Handled = true;
}

void TQBEForm::sg1MouseWheelUp(TObject*, TShiftState, TPoint, bool& Handled)
{
    if (RemoveEmptyRows() > 0)
        Handled = true;
}

void TQBEForm::sg1PickListClick(TObject*, int ACol, int ARow)
{
    // The event also comes when the same label is picked again; returning then keeps the value
    // already typed.
    if (ACol != kColField || sg1->Cells(kColField, ARow) == FLastGridField)
        return;
    SetRowField(ARow, sg1->Cells(kColField, ARow));
}

void TQBEForm::sg1SelectCell(TObject*, int, int ARow, bool&)
{
    if (ARow < 1 || ARow >= sg1->RowCount())
        return;
    if (sg1->Cells(kColOperator, ARow).IsEmpty() && !FOperators.empty())
        sg1->SetCells(kColOperator, ARow, FOperators.front().first);
    if (sg1->Cells(kColLogic, ARow).IsEmpty())
        sg1->SetCells(kColLogic, ARow, "AND");
    // Remembers the label on entering the row, for sg1PickListClick and sg1ValidateEdit to compare
    // against.
    FLastGridField = sg1->Cells(kColField, ARow);
}

void TQBEForm::sg1ValidateEdit(TObject*, int ACol, int ARow, AnsiString& Value, bool& Accept)
{
    if (ACol == kColField) {
        // A label typed rather than picked chooses its field all the same.
        if (Value != FLastGridField && FRecordInfos->FindByLabel(Trim(Value))) {
            SetRowField(ARow, Trim(Value));
            Value = Trim(Value);
        }
        return;
    }
    if (ACol != kColValue)
        return;
    if (sg1->AlignCell(kColValue, ARow) == taRightJustify) {
        // Text that is no number is emptied rather than refused, so the user can leave the cell.
        if (!Trim(Value).IsEmpty() && InvariantNumber(Value.str()).empty())
            Value = "";
        return;
    }
    TRecordInfo* info = RowInfo(ARow);
    if (!info || info->EditMask.IsEmpty() || sg1->EditMaskCell(kColValue, ARow).IsEmpty())
        return;
    int type = 1;
    AnsiString sep;
    DateLayout(type, sep);
    // Something typed: more than the mask's blanks and separators.
    AnsiString typed = Value;
    if (!sep.IsEmpty())
        typed = StringReplace(typed, sep, "", {rfReplaceAll});
    if (Trim(typed).IsEmpty())
        return;
    AnsiString stored;
    int line = 0;
    // The conversion serves only as a check and its result is dropped. The cell keeps the text as
    // typed, and GridRowToSQL converts it when the condition is built.
    if ((info->IsDate || info->IsYearMonth) && !ToStoredForm(info->IsDate, Value, type, sep, stored, line)) {
        ShowError(line);
        Accept = false;
    }
}


bool TQBEForm::InGrid() const
{
    // While a cell is being edited the focus is on the grid's inplace editor, not on the grid
    // itself, so both count.
    return ActiveControl() == sg1 || (sg1->InplaceEditor() && ActiveControl() == sg1->InplaceEditor());
}

void TQBEForm::FormKeyPress(TObject*, char& Key)
{
    if (Key == '\x1b') {
        // An open drop-down list closes first.
        if (sg1->AlignEditor() && sg1->AlignEditor()->ListVisible())
            return;
        Key = 0;
        SetModalResult(mrCancel);
        return;
    }
    // On Enter in the last column the grid opens a new row only if NewRowIndex allows one;
    // otherwise the cursor goes back to the first cell.
    if (Key == '\r' && InGrid() && sg1->Col() == sg1->ColCount() - 1)
        sg1->SetRowEndMove(NewRowIndex() >= 0 ? rmNewRow : rmFirstCell);
}
