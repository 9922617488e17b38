#pragma once
// TfrmQVDialog: the base of the framework's modal dialogs. A dialog is made
// by a document form for one use and takes that form's gateway, date layout
// and date separator. It answers F2, F3 and F4 (and the look-up request of
// the look-up controls) through overridable operations, moves to the next
// control on Enter, and brings the date picker, look-up windows that fill
// several controls and the code check with an error or a warning.
//
//   class TfrmSource : public TfrmQVDialog {
//       void F2KeyDown(WORD& Key, TWinControl* Control) override
//       { if (Control == edCode) OpenLookupWindowEx({edCode, lblName}, VarArrayOf({""}), "CMSMC", "60"); }
//   };
//   TOwned<TfrmSource> dlg = MakeOwned<TfrmSource>(documentForm);
//   if (dlg->ShowModal() == mrOk && dlg->CheckCode({dlg->edCode, dlg->lblName}, "E", Variant(), "CMSMC", "60")) ...

#include "framework/QVForm.h"

#include "platform/ui/core/Messages.h"

#include <vector>

class TBrokers;
class TControl;
class TCustomEdit;
class TWinControl;

class TfrmQVDialog : public TQVForm {
    KW_CLASS(TfrmQVDialog, TQVForm)
public:
    void Create(TComponent* owner) override;

    // Event handlers
    // Takes the owner form's gateway, date layout and caption, and converts
    // the dialog's texts for the interface code page.
    void FormCreate(TObject* Sender);
    // The look-up keys go to LookupKeyDown on the active control.
    void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
    // Enter, outside a memo or a grid, moves to the next control.
    void FormKeyPress(TObject* Sender, char& Key);
    // Under a code-page conversion, the InfoPower combos bound to data show
    // their selected item's display text.
    void FormShow(TObject* Sender);
    // The dialogs answer F2, F3 and F4 (their operations F2KeyDown to
    // F4KeyDown give Control the focus when it can take it; descendants open
    // their look-ups there), not F11.
    void LookupKeyDown(WORD& Key, TWinControl* Control) override;

    // An empty date template of the dialog's layout: blanks for each part
    // (four, two or three for the year by layout 1-3, 4 and 5; two for the
    // month and the day), the year first except in layouts 2 and 3, joined
    // by the separator.
    void GetBlankDate(AnsiString& Text);
    // The date picker over Edit's date (today when its text is no date); the
    // chosen date is written into Edit in the dialog's layout.
    void PickDate(TCustomEdit* Edit);
    // The look-up window of Table/QueryID with Keys, starting on the first
    // control's text; column i of the first chosen row goes into control i
    // (an edit's text or a label's caption).
    void OpenLookupWindow(TCustomEdit* Edit, const AnsiString& Table, const Variant& Keys, const AnsiString& QueryID);
    void OpenLookupWindowEx(const std::vector<TControl*>& Controls, const Variant& Keys, const AnsiString& Table,
        const AnsiString& QueryID);
    // Control's own Caption, else the caption of Owner's label that has
    // Control as its focus control, else ''.
    void FindCaption(TComponent* Owner, TControl* Control, AnsiString& Caption);
    // Checks the code in the first control (an edit; nothing to check when it
    // is empty). Keys empty, null or blank: the edit's text is the key. A code
    // that is not found shows E 000001 and focuses the edit (Mode "E"), shows
    // W 000004 (Mode "W") or nothing (any other mode) and answers False. A
    // found code fills the other controls from the row's columns 0, 1, ...
    bool CheckCode(const std::vector<TControl*>& Controls, const AnsiString& Mode, const Variant& Keys,
        const AnsiString& Table, const AnsiString& QueryID);
    void SetDateKind(int Value) { FDateKind = Value; }
    void SetDateSeparator(const AnsiString& Value) { FDateSeparator = Value; }

    int DateKind() const { return FDateKind; }
    AnsiString DateSeparator() const { return FDateSeparator; }
    TBrokers* Brokers() const { return FBrokers; }

    // Fields
    // The owner form's date layout (1 to 5; 4 and 5 count years of the
    // Republic of China).
    int FDateKind = 1;
    AnsiString FDateSeparator;
    // The owner form's gateway; not owned.
    TBrokers* FBrokers = nullptr;
};
