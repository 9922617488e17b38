#pragma once
// TfrmKWAT27: the inspection program's main form. The inspector browses,
// queries, adds, changes, confirms and prints incoming-inspection documents
// in it: a head on one arrival line (the head panel and the three head
// pages "检验信息", "取样信息", "到货信息"), its inspection items in the body
// grid (three body pages chosen by the tab set under it: count items,
// numeric and text measured items) and the defect reasons of each item in
// the defect window. Everything a document form does comes from the
// master-detail form; this form lays itself out, sets the framework's
// field lists, hides field groups by the company's options, opens the
// look-ups of its fields and adds the program's own save checks, the
// decisive-item judgement, the supplier warning before a confirm, the
// re-inspection copy and the launch of the measured-results program.
//
// The library's start block makes it the program form; the host's
// controller creates it and calls Initialize:
//
//   frmRadicalClass = TfrmKWAT27::StaticClass();

#include "framework/DoubleCF.h"

#include "inspection/KWAT27CD.h"
#include "inspection/KWAT27DF.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TDBText;
class TFDbCheckBox;
class TMemo;
class TPanel;
class TSpeedButton;
class TStringList;
class TTabSet;
class TTabSheet;
class TToolButton;
class TwwDBComboBox;
class TwwDBComboDlg;
class TfrmKWAT27DF;
class TfrmKWAT27FF;

// The height of the head pages above the body.
inline constexpr int kHeadPagesHeight = 190;
// The width (characters) of a long text's column in the grids.
inline constexpr int kLongTextChars = 24;

class TfrmKWAT27 : public TfrmDouble, public IInspectionFormView, public TReinspectSourceOwner {
    KW_CLASS(TfrmKWAT27, TfrmDouble)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    // Event handlers
    void FormCreate(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void TabSet1Change(TObject* Sender, int NewTab, bool& AllowChange);
    void gdBody1IButtonClick(TObject* Sender);
    void gdBody1Enter(TObject* Sender);
    void gdBody1Exit(TObject*) {}
    void btnCopyClick(TObject* Sender);
    void btnKWAT25Click(TObject* Sender);
    void miOKClick(TObject* Sender);
    void CodeComboDrawItem(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State);

    // Overrides, in the framework's order
    void F2KeyDown(WORD& Key, TWinControl* Control) override;
    void F3KeyDown(WORD& Key, TWinControl* Control) override;
    void SetupForm() override;
    void InitSettings() override;
    bool Initialize(const OleVariant& Param) override;
    void UpdateCommands() override;
    void AfterShow() override;
    void PlaceConfirmImage() override;
    TDataModuleClass DataModuleClass() const override { return TDataModuleClass(TdmKWAT27::StaticClass()); }
    bool DoAdd(bool ClearCarry) override;
    bool DoEdit() override;
    bool DoDelete(bool Confirm) override;
    bool DoSave() override;
    bool DoPrint() override;
    bool CheckRequired(TDataSet* DataSet) override;
    bool BeforeConfirm(std::uint8_t Action) override;
    void CopyDocument() override;
    void AfterCopyBodyLine() override;
    void GetBodyCopyValue(TField* Field, Variant& Value) override;

    // The re-inspection copy: the head and the items of the inspection that
    // CopySource names fill the document being added.
    virtual void CopyInspection();

    // Restore True: body page 0 and its tab; False: the body's type combos
    // get both items back and the body shows every row (no filter), so
    // that every inspection item can be reached.
    void ResetBodyPage(bool Restore);

    // The data module as the inspection module.
    TdmKWAT27* Dm() const { return static_cast<TdmKWAT27*>(DataModule); }

    // What the data module reads of its form (IInspectionFormView)
    AnsiString ReinspectMode() override { return FReinspectMode; }
    AnsiString ProgramText(int Line) override;
    // A memo line written into a stored field: converted back from the
    // interface's code page (BIG5 to GB under a Traditional interface,
    // unchanged under a Simplified one).
    AnsiString StoredProgramText(int Line) override;
    TStrings* FormulaParams() override;
    int BodyTab() override;
    void SetBodyTypeItems(const AnsiString& Item) override;
    void SetResultTypeItems(const AnsiString& Item) override;
    void ShowMessagePanel(bool Show) override;
    void EnableMeasureButton(bool Enabled) override;
    void EnableRetainedSampleControls(bool Enabled) override;
    void SetRetainedPlaceColor(TColor Color) override;
    void SetConfirmAfterSave(bool Value) override { FAutoConfirmAfterSave = Value ? 1 : 0; }
    void SetPrintAfterSave(bool Value) override { FPrintAfterSave = Value ? 1 : 0; }
    bool SyncDefectKeys() override;
    void FieldsOpened(TDataSet* DataSet) override;

    // Own fields
    // "1", "2" or empty: the company's re-inspection mode, read at set-up
    // and fixed for the life of the form.
    AnsiString FReinspectMode;
    // CopySource (TReinspectSourceOwner): the key of a re-inspection copy's
    // source, filled by the source dialog.
    TfrmKWAT27FF* DefectForm = nullptr;
    TfrmKWAT27DF* CopyDialog = nullptr;
    // Formula parameter lines ("code<tab>name") of the formula display;
    // lives as long as the form.
    TStringList* FFormulaParams = nullptr;
    // While True, entering the body grid of a document being edited makes
    // its items when it has none.
    bool GenerateOnEnter = true;

    // Components
    // Tool bar
    TToolButton* btnCopy = nullptr;
    TToolButton* btnKWAT25 = nullptr;
    // Head panel
    TQvBtnDBEdit* edTA001 = nullptr;
    TQvDBEdit* edTA001C = nullptr;
    TQvDBEdit* edTA002 = nullptr;
    TQvDBEdit* edTA003 = nullptr;
    TQvDBEdit* edTAC04 = nullptr;
    TQvDBEdit* edTA026 = nullptr;
    TQvBtnDBEdit* edTA019 = nullptr;
    TQvDBEdit* edCD004C = nullptr;
    TQvDBEdit* edCD005C = nullptr;
    TQvDBEdit* edCD006C = nullptr;
    TQvDBEdit* edTA020 = nullptr;
    TQvDBEdit* edCC005C = nullptr;
    TQvDBEdit* edCC005C1 = nullptr;
    TQvDBComboBox* cboTA021 = nullptr;
    TQvDBEdit* edTA004 = nullptr;
    TQvDBEdit* edTA024 = nullptr;
    // Texts of the program read by line (translated with the form).
    TMemo* memLNG = nullptr;
    // Head pages
    TTabSheet* tbsHead2 = nullptr;
    TTabSheet* tbsHead3 = nullptr;
    // "检验信息"
    TQvBtnDBEdit* edTA005 = nullptr;
    TQvBtnDBEdit* edTA006 = nullptr;
    TQvDBEdit* edTA006C = nullptr;
    TQvDBComboBox* cboTA012 = nullptr;
    TQvDBComboBox* cboTA011 = nullptr;
    TQvBtnDBEdit* edTA027 = nullptr;
    TQvDBEdit* edTAC01 = nullptr;
    TQvDBEdit* edTA025 = nullptr;
    TQvDBEdit* edTA008 = nullptr;
    TQvBtnDBEdit* edTA015 = nullptr;
    TQvDBEdit* edTAC03 = nullptr;
    TQvDBEdit* edTA028 = nullptr;
    TQvDBEdit* edTA042 = nullptr;
    TQvDBEdit* edTA041 = nullptr;
    TQvDBEdit* edTA013 = nullptr;
    TQvDBEdit* edTA035 = nullptr;
    TQvDBEdit* edTA009 = nullptr;
    TQvBtnDBEdit* edTA010 = nullptr;
    TDBText* txtCD007C1 = nullptr;
    TDBText* txtCD007C2 = nullptr;
    TDBText* txtCD007C3 = nullptr;
    TDBText* txtCD033C1 = nullptr;
    TDBText* txtCD033C2 = nullptr;
    TDBText* txtCD033C3 = nullptr;
    // "取样信息"
    TQvBtnDBEdit* edTA029 = nullptr;
    TQvBtnDBEdit* edTA030 = nullptr;
    TQvDBEdit* edTA030C = nullptr;
    TQvDBEdit* edTA007 = nullptr;
    TQvDBEdit* edTA031 = nullptr;
    TFDbCheckBox* chkTA034 = nullptr;
    TQvBtnDBEdit* edTA036 = nullptr;
    TQvDBEdit* edTA036C = nullptr;
    TQvBtnDBEdit* edTA037 = nullptr;
    TQvDBEdit* edTA032 = nullptr;
    TQvDBEdit* edTA033 = nullptr;
    TDBText* txtCD007C4 = nullptr;
    TDBText* txtCD007C5 = nullptr;
    TDBText* txtCD022C2 = nullptr;
    TDBText* txtCD033C4 = nullptr;
    TDBText* txtCD033C5 = nullptr;
    // Shown while the items of a document are being made.
    TPanel* pnlMessage = nullptr;
    // "到货信息"
    TQvDBEdit* edCC003C = nullptr;
    TQvDBEdit* edCD008C = nullptr;
    TQvDBEdit* edTA003C6C = nullptr;
    TQvDBEdit* edCD0123 = nullptr;
    TQvDBEdit* edTD017C = nullptr;
    TQvDBEdit* edCD007C = nullptr;
    TQvDBEdit* edTD029C = nullptr;
    TQvDBEdit* edCD018C = nullptr;
    TQvDBEdit* edCD019C = nullptr;
    TQvDBEdit* edCD023C = nullptr;
    TQvDBEdit* edCD023C1 = nullptr;
    TQvDBEdit* edCD016C = nullptr;
    TFDbCheckBox* chkTD025C = nullptr;
    TQvDBEdit* edCD022C = nullptr;
    TQvDBEdit* edCD024C = nullptr;
    TQvDBEdit* edCD025C = nullptr;
    TQvDBEdit* edCD026C = nullptr;
    TQvDBEdit* edCD027C = nullptr;
    TQvDBEdit* edCD028C = nullptr;
    TQvDBEdit* edCD029C = nullptr;
    TQvDBEdit* edTAC04C1 = nullptr;
    TQvDBEdit* edTAC04C2 = nullptr;
    TQvDBEdit* edCD033C = nullptr;
    TDBText* txtCD022C1 = nullptr;
    // Browse grid's cell combos
    TwwDBComboBox* cboTA021G = nullptr;
    TwwDBComboBox* cboTA012G = nullptr;
    TwwDBComboBox* cboTA011G = nullptr;
    TwwDBComboBox* cboTA014G = nullptr;
    // Body grid: its row button, cell editors and the page tabs
    TSpeedButton* gdBody1IButton = nullptr;
    TwwDBComboDlg* cboTB004G = nullptr;
    TwwDBComboDlg* cboTB012G = nullptr;
    TwwDBComboDlg* cboTB018G = nullptr;
    TwwDBComboBox* cboTB006G = nullptr;
    TwwDBComboBox* cboTB010G = nullptr;
    TwwDBComboBox* cboTB015G = nullptr;
    TwwDBComboBox* cboTB016G = nullptr;
    TTabSet* TabSet1 = nullptr;
    // Foot totals
    TQvDBEdit* edTA022 = nullptr;
    TQvDBEdit* edTA023 = nullptr;

private:
    // The layout: the tool bar's buttons, the head panel, the head pages
    // (inspection, sampling, arrival), the browse grid's cell combos, the
    // body and the foot's totals.
    void BuildLayout();
    void BuildToolBar();
    void BuildHeadPanel();
    void BuildHeadPages();
    void BuildInspectionPage();
    void BuildSamplingPage();
    void BuildArrivalPage();
    void BuildBody();
    void BindControls();
    void ApplyOptionVisibility();
    void PlaceLabels();
    void LayoutHeadGrid();
    void LayoutBodyGrid();
    // Control and field visible together (a control or field may be none).
    void ShowWithField(TControl* Control, const char* Field, bool Show);
    // True when Control is the body grid or one of its cell editors.
    bool InBodyGrid(TWinControl* Control) const;
    // The body row into edit, then the selected column; nullptr when the
    // column is read-only (the key is then consumed).
    TField* BodyLookupColumn(WORD& Key);
    // Save checks (steps of DoSave); False refuses with its message shown.
    bool CheckDuplicateKey();
    bool CheckArrivalDates();
    bool CheckBatchQuantities();
    bool CheckRetainedSample();
    // "QtyAdd" of the item: A + B + the comma list of Rest.
    double QtyAdd(const Variant& A, const Variant& B, const AnsiString& Rest);
    // The quality settings row (QMSMA/01); unassigned when none.
    Variant QualitySettings();
    TField* HeadField(const char* Name) const;
    TField* BodyField(const char* Name) const;

    // The head fields the company's options show or hide, in the order
    // decided (a later decision on a field wins).
    std::vector<std::pair<std::string, bool>> FOptionFields;
};

// The measured-results program's condition and the re-query of the head
// for one body row (values written as SQL literals).
AnsiString MeasuredResultsCondition(TDataSet* Body);
AnsiString MeasuredDocumentCondition(TDataSet* Body);
