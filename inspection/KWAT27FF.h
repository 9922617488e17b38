#pragma once
// TfrmKWAT27FF: the defect-reason window of the inspection program. It is
// the framework's nested detail editor over the defect rows (cdsFoot) of the
// current inspection item (the body row of cdsBody1): each row names a
// defect reason (TC005, F2 looks it up), its count (TC006, 0 to begin with)
// and a remark (TC007, F2 picks a common phrase). A reason is used once per
// item. The inspection form makes it once and shows it modally from the
// body grid's row button:
//
//   DefectForm = CreateFrmKWAT27FF(this);     // raises when it cannot be made
//   DefectForm->ShowModal();

#include "framework/QvSimpleBodyCF.h"

class TwwDBComboDlg;

class TfrmKWAT27FF : public TfrmSimpleBody {
    KW_CLASS(TfrmKWAT27FF, TfrmSimpleBody)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    // Published handlers
    // The grid shows the owner module's defect rows (dsFoot); then the base
    // creation binds the window to them.
    void FormCreate(TObject* Sender);
    // The base switch; then the reason column, the next control and a
    // repaint.
    void btnRedactClick(TObject* Sender);

    // Overrides
    void F2KeyDown(WORD& Key, TWinControl* Control) override;
    // The base check, then: a reason used by another defect row of the same
    // item is refused with E 100100.
    bool CheckRequired(TDataSet* DataSet) override;
    // The base defaults, then TC006 := 0.
    void InitDetailRecord() override;

    // Components
    TwwDBComboDlg* cboTC005G = nullptr;
    TwwDBComboDlg* cboTC007G = nullptr;

private:
    bool IsGridControl(TWinControl* Control) const;
};

// The last defect-reason window made (nullptr once it is gone).
extern TfrmKWAT27FF* frmKWAT27FF;

// The defect-reason window of the inspection form Owner. Raises what stopped
// it (an owner without the defect rows, for one); no window is left then.
TfrmKWAT27FF* CreateFrmKWAT27FF(TComponent* Owner);
