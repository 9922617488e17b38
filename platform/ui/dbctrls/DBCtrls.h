#pragma once
// Data-aware controls: each shows one field of the current record through a
// TFieldDataLink and writes the user's change back into it.
//
// A control follows the data set: every scroll, edit or refresh re-reads
// the field. The user's first change puts the record into edit (when the
// data source's AutoEdit allows it) and marks the link modified; the value
// is written into the field when the record is posted or the control is
// left. A write that fails on leaving keeps the focus in the control and the
// exception goes on.
//
//   auto* ed = New<TDBEdit>(form);
//   ed->SetParent(pnlHead);
//   ed->SetDataSource(dsMain);
//   ed->SetDataField("TA001");
//
// TDBNavigator is the bar of buttons that moves and edits the data set.

#include "platform/db/DB.h"
#include "platform/ui/core/Controls.h"
#include "platform/ui/stdctrls/StdCtrls.h"

// ---------------------------------------------------------------------------
// The field link every control holds

// What every data-aware control of one field shares, written once: the
// field link, bound to the link handlers below (which the control
// overrides), the DataSource / DataField / Field pass-throughs to it, and
// forgetting a data source that is freed. A control derives from
// TDataAware<Base> where it would derive from Base.
template<typename Base>
class TDataAware : public Base {
public:
    void Create(TComponent* owner) override
    {
        Base::Create(owner);
        m_link = New<TFieldDataLink>();
        m_link->Control = this;
        m_link->OnDataChange = MakeEvent(this, &TDataAware::DataChange);
        m_link->OnEditingChange = MakeEvent(this, &TDataAware::EditingChange);
        m_link->OnUpdateData = MakeEvent(this, &TDataAware::UpdateData);
    }
    void Destroy() override
    {
        // The link still tells the control while it goes (its data set
        // goes inactive), so it is cleared only after.
        if (m_link)
            m_link->Free();
        m_link = nullptr;
        Base::Destroy();
    }

    TDataSource* DataSource() const { return m_link->DataSource(); }
    void SetDataSource(TDataSource* source)
    {
        if (m_link->DataSource())
            m_link->DataSource()->RemoveFreeNotification(this);
        m_link->SetDataSource(source);
        if (source)
            source->FreeNotification(this);
    }
    const AnsiString& DataField() const { return m_link->FieldName(); }
    virtual void SetDataField(const AnsiString& name) { m_link->SetFieldName(name); }
    TField* Field() const { return m_link->Field(); }
    TFieldDataLink* DataLink() const { return m_link; }

    // The link's handlers: the record moved or changed, its editing state
    // changed, the record is being posted (write the control's value).
    virtual void DataChange(TObject*) {}
    virtual void EditingChange(TObject*) {}
    virtual void UpdateData(TObject*) {}

protected:
    void Notification(TComponent* component, TOperation operation) override
    {
        Base::Notification(component, operation);
        if (operation == opRemove && m_link && component == m_link->DataSource())
            m_link->SetDataSource(nullptr);
    }

private:
    TFieldDataLink* m_link = nullptr;
};

// ---------------------------------------------------------------------------
// TDBEdit

// An edit box of one field. While it has the focus it shows the field's
// edit text, otherwise its display text; text fields limit MaxLength to the
// field's size in code-page bytes.
class TDBEdit : public TDataAware<TCustomEdit> {
    KW_CLASS(TDBEdit, TDataAware<TCustomEdit>)
public:
    void Create(TComponent* owner) override;
    static void DeclareProperties(TPropertyRegistrar& r);

    // The link's read-only flag: the control never edits the record.
    bool ReadOnly() const { return DataLink()->ReadOnly(); }
    void SetReadOnly(bool v);

    // The link's handlers
    void DataChange(TObject* sender) override;
    void EditingChange(TObject* sender) override;
    void UpdateData(TObject* sender) override;

protected:
    void Change() override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void DoEnter() override;
    void DoExit() override;

    bool m_focused = false;
};

// ---------------------------------------------------------------------------
// TDBMemo

// A memo of one (text or memo) field; Enter types a line break.
class TDBMemo : public TDataAware<TCustomMemo> {
    KW_CLASS(TDBMemo, TDataAware<TCustomMemo>)
public:
    void Create(TComponent* owner) override;
    static void DeclareProperties(TPropertyRegistrar& r);

    bool ReadOnly() const { return DataLink()->ReadOnly(); }
    void SetReadOnly(bool v);

    void DataChange(TObject* sender) override;
    void EditingChange(TObject* sender) override;
    void UpdateData(TObject* sender) override;

protected:
    void Change() override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void DoExit() override;
};

// ---------------------------------------------------------------------------
// TDBText

// A label that shows a field's display text.
class TDBText : public TDataAware<TCustomLabel> {
    KW_CLASS(TDBText, TDataAware<TCustomLabel>)
public:
    void Create(TComponent* owner) override;
    static void DeclareProperties(TPropertyRegistrar& r);

    void DataChange(TObject* sender) override;
};

// ---------------------------------------------------------------------------
// TDBCheckBox

// A check box of one field: a Boolean field is checked when true; any other
// field when its text is one of ValueChecked (";"-separated, letter case
// ignored), unchecked when one of ValueUnchecked, grayed otherwise (a null
// field: grayed with AllowGrayed, else unchecked). Writing stores the first
// item of the list of the state; grayed clears the field.
class TDBCheckBox : public TDataAware<TCustomCheckBox> {
    KW_CLASS(TDBCheckBox, TDataAware<TCustomCheckBox>)
public:
    static void DeclareProperties(TPropertyRegistrar& r);

    bool ReadOnly() const { return DataLink()->ReadOnly(); }
    void SetReadOnly(bool v) { DataLink()->SetReadOnly(v); }
    const AnsiString& ValueChecked() const { return m_valueChecked; }
    void SetValueChecked(const AnsiString& v);
    const AnsiString& ValueUnchecked() const { return m_valueUnchecked; }
    void SetValueUnchecked(const AnsiString& v);

    void DataChange(TObject* sender) override;
    void UpdateData(TObject* sender) override;

protected:
    void Toggle() override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void DoExit() override;

private:
    TCheckBoxState FieldState() const;
    AnsiString m_valueChecked = "True";
    AnsiString m_valueUnchecked = "False";
    bool m_reading = false;
};

// ---------------------------------------------------------------------------
// TDBComboBox

// A combo box of one field: the field's text is the combo's text; a choice
// from the list or typing changes the field.
class TDBComboBox : public TDataAware<TCustomComboBox> {
    KW_CLASS(TDBComboBox, TDataAware<TCustomComboBox>)
public:
    static void DeclareProperties(TPropertyRegistrar& r);

    bool ReadOnly() const { return DataLink()->ReadOnly(); }
    void SetReadOnly(bool v) { DataLink()->SetReadOnly(v); }

    void DataChange(TObject* sender) override;
    void UpdateData(TObject* sender) override;

protected:
    // Override points: what the control shows for the field, and what it
    // writes back for its text.
    virtual AnsiString TextOfField(TField* field) const;
    virtual void WriteField(TField* field);

    void Change() override;
    void Select() override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void DoExit() override;

    // Puts the record into edit for the user's choice.
    bool EditForChoice();

    bool m_reading = false;
    bool m_choosing = false;
};

// ---------------------------------------------------------------------------
// TDBNavigator

enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
using TButtonSet = TSet<TNavigateBtn>;
using TNavClickEvent = TEvent<void(TObject* Sender, TNavigateBtn Button)>;

class TDBNavigator;

// One button of a navigator.
class TNavButton : public TGraphicControl {
    KW_CLASS(TNavButton, TGraphicControl)
public:
    TNavigateBtn Index = nbFirst;
    TDBNavigator* Navigator = nullptr;
    void Click() override;

protected:
    void Paint() override;
};

// A row of buttons that move through the data set and edit it. Buttons that
// make no sense in the data set's state are disabled; Delete asks first
// (ConfirmDelete). BeforeAction runs before the action and may Abort it;
// OnClick after it.
class TDBNavigator : public TCustomControl {
    KW_CLASS(TDBNavigator, TCustomControl)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;
    static void DeclareProperties(TPropertyRegistrar& r);

    TDataSource* DataSource() const { return m_link->DataSource(); }
    void SetDataSource(TDataSource* source);
    TButtonSet VisibleButtons() const { return m_visibleButtons; }
    void SetVisibleButtons(TButtonSet v);
    // One hint per button, in button order; an empty line keeps the default.
    TStrings* Hints() const { return m_hints; }
    bool ConfirmDelete = true;
    TNavButton* Buttons(TNavigateBtn b) const { return m_buttons[b]; }
    // Runs the button's action as a click on it does.
    void BtnClick(TNavigateBtn button);
    // Framework: the link's notices.
    void UpdateButtons();

    TNavClickEvent BeforeAction;
    // The button's own click event; it hides the control's plain OnClick.
    TNavClickEvent OnClick;

protected:
    void BoundsChanged(int oldWidth, int oldHeight) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    void LayoutButtons();
    void HintsChanged(TObject* sender);
    TDataLink* m_link = nullptr;
    TNavButton* m_buttons[nbRefresh + 1] = {};
    TButtonSet m_visibleButtons{nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel,
        nbRefresh};
    TStringList* m_hints = nullptr;
};
