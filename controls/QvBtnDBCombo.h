#pragma once
// The look-up combo box: a labelled data-aware combo with a look-up button
// whose list holds the rows of the look-up that F2 would open on it. It has
// no look-up logic of its own: it borrows its form's.
//
// Opening the list (or a click of the button) asks the owner form for the
// look-up it would open on this control (GetBaseClassParam: the form runs
// its F2 logic in record mode and hands the recorded parameters over in a
// TInteraParam); OnLookupRows turns those into rows; the user's choice goes
// back to the form (SetReturn), whose F2 logic runs again with that row as
// the look-up's answer and fills the fields as after an F2 window.
//
//   cboSupplier->SetDataSource(dsMain);
//   cboSupplier->SetDataField("TA004");
//   cboSupplier->OnLookupRows = MakeEvent(this, &TfrmX::LookupRows);
//
// The form takes part through TLookupComboHost.

#include "controls/QvzEdit.h"

#include "platform/rtl/InterfaceCodePage.h"
#include "platform/rtl/Variants.h"

#include <functional>

// What the form hands a look-up combo: its recorded look-up and what the
// combo needs to show and convert values as the form does.
class TInteraParam : public TPersistent {
    KW_CLASS(TInteraParam, TPersistent)
public:
    // The recorded look-up (table, query number, keys, typed text ...), as
    // the form's look-up call gave them; empty when the form has no look-up
    // for the control.
    OleVariant F2Params;
    int DateType = 0;
    AnsiString DateSeparator;
    // The user holds right 32 or 34, and right 33 or 35.
    bool Rights32Or34 = false;
    bool Rights33Or35 = false;
    bool FastInputEnabled = false;
    // Convert a value in place: to the interface code page, and from the
    // database's to the interface's.
    std::function<void(Variant&)> ToUIProc;
    std::function<void(Variant&)> DBToUIProc;
    AnsiString FormCaption;
    TCodePage UICodePage;

    // Forgets everything the form handed over.
    void Clear();
};

// The row the user chose, as the form's look-up answer: an array of rows,
// each an array of columns.
class TInteraReturn : public TObject {
    KW_CLASS(TInteraReturn, TObject)
public:
    void Create() {}
    OleVariant Rows;
};

// The side of the protocol a form implements.
class TLookupComboHost {
public:
    virtual ~TLookupComboHost() = default;
    // Records the look-up the form would open on Sender into Param.
    virtual void GetBaseClassParam(TObject* Sender, TInteraParam* Param) = 0;
    // Obj (a TInteraReturn) holds the chosen row; the form fills its fields.
    virtual void SetReturn(TObject* Sender, TObject* Obj) = 0;
};

// Gives the rows of a recorded look-up (an array of rows, each an array of
// columns; anything else is no rows).
using TLookupRowsEvent = TEvent<void(TObject* Sender, TInteraParam* Param, OleVariant& Rows)>;

class TQvBtnDBCombo : public detail::TWithLookupButton<TQvDBComboBox> {
    KW_CLASS(TQvBtnDBCombo, detail::TWithLookupButton<TQvDBComboBox>)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    // The form's answer of the last GetBaseClassParam.
    TInteraParam* InteraParam() const { return m_param; }
    // The rows the list shows, in list order.
    const OleVariant& Rows() const { return m_rows; }
    // Asks the form for its look-up and fills the list with its rows;
    // false when the form has none for this control (or it is read-only).
    bool FetchRows();
    // The user chose the row: it goes back to the form.
    void ChooseRow(int index);

    TLookupRowsEvent OnLookupRows;

    static void DeclareProperties(TPropertyRegistrar& r) { detail::DeclareLookupButton<TQvBtnDBCombo>(r); }

protected:
    void DropDown() override;
    void Select() override;

private:
    // The form the combo belongs to, when it takes part in the protocol.
    TLookupComboHost* Host() const;
    void ButtonClicked(TObject* Sender);

    TInteraParam* m_param = nullptr;
    OleVariant m_rows;
};
