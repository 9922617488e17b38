/*
 * Fills the combo's list with look-up rows and hands a chosen row back to the form. FetchRows
 * keeps the raw rows in m_rows and their joined texts in Items, both in the same order, and
 * ChooseRow relies on that to find a row by its list position. DropDown fetches before the list
 * opens, so what it shows belongs to the current request.
 */
#include "controls/QvBtnDBCombo.h"

#include "platform/rtl/ScopeGuards.h"
#include "platform/ui/core/Forms.h"

void TInteraParam::Clear()
{
    F2Params = OleVariant();
    DateType = 0;
    DateSeparator = AnsiString();
    Rights32Or34 = Rights33Or35 = FastInputEnabled = false;
    ToUIProc = nullptr;
    DBToUIProc = nullptr;
    FormCaption = AnsiString();
    UICodePage = TCodePage();
}

void TQvBtnDBCombo::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_param = New<TInteraParam>();
    if (Button())
        Button()->OnClick = MakeEvent(this, &TQvBtnDBCombo::ButtonClicked);
}

void TQvBtnDBCombo::Destroy()
{
    FreeAndNil(m_param);
    inherited::Destroy();
}

// The owner is asked before the parent form, so a combo owned by something else still finds a host
// through the form it stands on. Null when neither implements the interface.
TLookupComboHost* TQvBtnDBCombo::Host() const
{
    if (auto* host = dynamic_cast<TLookupComboHost*>(Owner()))
        return host;
    return dynamic_cast<TLookupComboHost*>(GetParentForm(const_cast<TQvBtnDBCombo*>(this)));
}

bool TQvBtnDBCombo::FetchRows()
{
    // Both stores are emptied before the early returns, so a refused fetch leaves no old row to
    // choose.
    Items()->Clear();
    m_rows = OleVariant();
    TLookupComboHost* host = Host();
    if (!host || ReadOnly())
        return false;
    // A host may fill only some members; the others must not carry over from the last request.
    m_param->Clear();
    host->GetBaseClassParam(this, m_param);
    if (VarIsEmpty(m_param->F2Params) || VarIsNull(m_param->F2Params))
        return false;
    OleVariant rows;
    if (OnLookupRows)
        OnLookupRows(this, m_param, rows);
    // Still true: the form has a look-up, it just gave no rows.
    if (!VarIsArray(rows))
        return true;
    m_rows = rows;
    for (int i = VarArrayLowBound(rows, 1); i <= VarArrayHighBound(rows, 1); ++i) {
        const Variant row = rows.GetElement({i});
        AnsiString text;
        if (VarIsArray(row)) {
            for (int k = VarArrayLowBound(row, 1); k <= VarArrayHighBound(row, 1); ++k)
                text += (k > VarArrayLowBound(row, 1) ? " " : "") + VarToStr(row.GetElement({k}));
        } else {
            text = VarToStr(row);
        }
        Items()->Add(text);
    }
    return true;
}

void TQvBtnDBCombo::ChooseRow(int index)
{
    TLookupComboHost* host = Host();
    if (!host || !VarIsArray(m_rows))
        return;
    const int low = VarArrayLowBound(m_rows, 1);
    // Refuses -1 (nothing selected) and positions past the end: with bounds 0 to 1, index 2 is
    // out.
    if (index < 0 || low + index > VarArrayHighBound(m_rows, 1))
        return;
    // The answer dies with this method, so the host has to take the row during SetReturn.
    TOwned<TInteraReturn> answer = MakeOwned<TInteraReturn>();
    answer->Rows = VarArrayOf({m_rows.GetElement({low + index})});
    host->SetReturn(this, answer.get());
    // The form wrote the fields; the combo shows what its field now holds,
    // not the text of the chosen line.
    DataLink()->Reset();
}

void TQvBtnDBCombo::DropDown()
{
    FetchRows();
    inherited::DropDown();
}

void TQvBtnDBCombo::Select()
{
    inherited::Select();
    ChooseRow(ItemIndex());
}

void TQvBtnDBCombo::ButtonClicked(TObject*)
{
    if (OnDialog) {
        OnDialog(this);
        return;
    }
    if (CanFocus())
        SetFocus();
    if (Focused())
        SetDroppedDown(true);
}
