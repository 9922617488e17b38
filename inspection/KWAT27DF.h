#pragma once
// TfrmKWAT27DF: the re-inspection source dialog of the inspection program.
// The inspector names the inspection a re-inspection copy is made from: the
// arrival document type (F2 lists the inspections awaiting re-inspection and
// fills all five values), number and line, the inspection batch and the
// count. OK is accepted only for a confirmed inspection judged for
// re-inspection that is the last count of its batch, so that the copy's
// count (one more) is free; its five values then go into the owner's
// CopySource. The dialog empties itself whenever it closes.
//
//   CopyDialog = CreateFrmKWAT27DF(this);      // this: a TReinspectSourceOwner
//   if (CopyDialog->ShowModal() == mrOk) CopyInspection();

#include "framework/QVDialogCF.h"

#include "platform/rtl/Variants.h"

class TButton;
class TPanel;
class TQvBtnEdit;
class TQvEdit;

// The form a source dialog hands its values to (the inspection form).
class TReinspectSourceOwner {
public:
    // The source inspection: 0 arrival document type, 1 arrival document
    // number, 2 arrival line, 3 inspection batch, 4 inspection count.
    Variant CopySource = VarArrayCreate({0, 4}, varVariant);

protected:
    ~TReinspectSourceOwner() = default;
};

class TfrmKWAT27DF : public TfrmQVDialog {
    KW_CLASS(TfrmKWAT27DF, TfrmQVDialog)
public:
    // Raises unless Owner is a document form that holds a CopySource.
    void Create(TComponent* owner) override;

    // Published handlers
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void ed001Change(TObject* Sender);

    // Overrides
    // F2 on the document type: the inspections awaiting re-inspection; the
    // chosen one fills the five edits.
    void F2KeyDown(WORD& Key, TWinControl* Control) override;

    // The five edits, in the order of their values.
    TQvEdit* Edits(int Index) const;

    // Components
    TPanel* Panel1 = nullptr;
    TQvBtnEdit* ed001 = nullptr;
    TQvEdit* ed002 = nullptr;
    TQvEdit* ed003 = nullptr;
    TQvEdit* ed004 = nullptr;
    TQvEdit* ed005 = nullptr;
    TPanel* Panel2 = nullptr;
    TButton* btnOK = nullptr;
    TButton* btnCancel = nullptr;

private:
    void ClearEdits();
    // True when the source is the last count of its batch and a next count
    // can follow it.
    bool IsLastCount();
    TReinspectSourceOwner* FSourceOwner = nullptr;
};

// The re-inspection source dialog of the inspection form Owner. Raises what
// stopped it; no window is left then.
TfrmKWAT27DF* CreateFrmKWAT27DF(TComponent* Owner);
