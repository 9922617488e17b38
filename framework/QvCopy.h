#pragma once
// TfrmCopy: the copy-document dialog of a document form's copy command. On
// its first page the user types the key of the source document; the owner
// form loads that document and starts adding the copy, and the dialog turns
// to its second page, where the user types the new document's key straight
// into the new head record. OK hands the loaded values back to the caller.
//
//   Variant head, rows, details;
//   if (ShowCopyDialog(form, cdsMain, dsMain, "TA001,TA002", head, rows, details, false))
//       ... head, rows and details hold the source document ...
//
// The owner form reads the source itself: it is a TCopySourceOwner.

#include "framework/QVDialogCF.h"

#include "platform/rtl/Variants.h"

#include <array>

class TDataSet;
class TDataSource;
class TDBEdit;
class TEdit;
class TF2Button;
class TGroupBox;
class TLabel;
class TPageControl;
class TPanel;
class TBitBtn;
class TTabSheet;

// A document form that can copy a document: it reads the source whose head
// keys are SourceKeys (their texts in key order, then one empty element),
// fills the head values, body rows and body details, and starts adding the
// copy. False when the source cannot be loaded; the form has said why.
class TCopySourceOwner {
public:
    virtual bool LoadCopySource(TForm* Form, const Variant& SourceKeys, Variant& HeadValues, Variant& BodyRows,
        Variant& BodyDetails) = 0;

protected:
    ~TCopySourceOwner() = default;
};

class TfrmCopy : public TfrmQVDialog {
    KW_CLASS(TfrmCopy, TfrmQVDialog)
public:
    // The most key fields a document can be copied by.
    static constexpr int MaxKeys = 8;

    void Create(TComponent* owner) override;

    // Event handlers
    void FormCreate(TObject* Sender);
    void BBOKClick(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
    // Enter is consumed and moves to the next control, on any control.
    void FormKeyPress(TObject* Sender, char& Key);

    // Binds row i's destination edit to DataSource and the i-th field of
    // KeyList and shows the row with the field's label and current text.
    // A field DataSet lacks, or more keys than the rows, shows "Error happend
    // in QvCopy" and answers False; the rows after it stay hidden.
    bool SetupKeyFields(TDataSet* DataSet, TDataSource* DataSource, const AnsiString& KeyList);
    // The source keys' texts in row order followed by one empty element; an
    // empty key is reported and focused, and the answer is unassigned.
    Variant GetSourceKeys();
    // Every shown row has a source and a destination key, unless blanks are
    // allowed; the first empty one is reported and its destination focused.
    bool CheckDestination();

    // F2 (by key, button or look-up request) is the owner form's look-up on
    // that control.
    void F2KeyDown(WORD& Key, TWinControl* Control) override;

    // Published components (rows 1 to 8 at index 0 to 7)
    TPageControl* PageControl1 = nullptr;
    TTabSheet* tbsSource = nullptr;
    TTabSheet* tbsDest = nullptr;
    TGroupBox* gbSource = nullptr;
    TGroupBox* gbDest = nullptr;
    std::array<TLabel*, MaxKeys> lblSource{};
    std::array<TEdit*, MaxKeys> edSource{};
    std::array<TLabel*, MaxKeys> lblDest{};
    std::array<TDBEdit*, MaxKeys> edDest{};
    std::array<TF2Button*, MaxKeys> btnDest{};
    TPanel* pnlBottom = nullptr;
    TBitBtn* BBOK = nullptr;
    TBitBtn* BBCancel = nullptr;
    TBitBtn* BBPrior = nullptr;

    // Fields
    bool FAllowBlank = false;
    // The source document as the owner form read it.
    Variant FHeadValues;
    Variant FBodyRows;
    Variant FBodyDetails;

private:
    // Shows the error box with Text followed by " 不可空白 !".
    void ShowBlankError(const AnsiString& Text);
};

// The copy dialog over Owner's head: True when the user went through both
// pages with OK, and then the three values hold the source document; else
// False and they are untouched. A key list the dialog cannot set up is
// reported and answers False without showing the dialog.
bool ShowCopyDialog(TComponent* Owner, TDataSet* DataSet, TDataSource* DataSource, const AnsiString& KeyList,
    Variant& HeadValues, Variant& BodyRows, Variant& BodyDetails, bool AllowBlank);
