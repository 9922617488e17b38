#pragma once
// TdmKWAT27: the data module of the incoming-inspection program. One
// inspection document is one nested packet of the provider "pvdMain": the
// head (QMSTA: one inspection of one arrival line) in cdsMain, its
// inspection items (QMSTB) in cdsBody1 through the head's "qryBody", and per
// item its defect reasons (QMSTC) in cdsFoot through the item's "qryFoot".
//
// The module holds the rules that fill and check the fields while a
// document is edited: the head's defaults and its field rules (document
// type, arrival line, batch, dates, employees, quantities and package
// conversion, retained samples), the items' defaults and judgements, the
// body pages, the totals the head takes from the body, the generation of a
// new document's items from the server's "InspectItem" and the defect
// reasons' checks.
//
// What it needs of its form it asks through IInspectionFormView, which the
// form implements; the module never reaches into the form's controls.
//
//   auto* dm = static_cast<TdmKWAT27*>(form->DataModule);
//   dm->SetView(form);               // or: the owner form implements the view
//   dm->ShowBodyPage(1);             // numeric measured items
//   dm->GenerateInspectItems();      // an empty body of a new document

#include "framework/DoubleCD.h"

#include "platform/rtl/Variants.h"
#include "platform/ui/core/Graphics.h"

#include <cstdint>
#include <string>
#include <unordered_map>

class TClientDataSet;
class TDataSource;
class TField;
class TStrings;
class TStringList;

// What the inspection data module needs of its form. Every method has a
// harmless default, so that the module also runs without a form (a report,
// a test) and a form implements only what it shows.
class IInspectionFormView {
public:
    // The re-inspection mode of the company's quality settings: "1", "2" or
    // empty. It numbers the batch and the count of a new document.
    virtual AnsiString ReinspectMode() { return ""; }
    // The program's translatable text of line Line (from 0; the form's
    // hidden memo), in the interface's code page, as the user sees it;
    // empty lets the module take its own text of the line
    // (DefaultProgramText).
    virtual AnsiString ProgramText(int Line)
    {
        (void)Line;
        return "";
    }
    // The same text converted back from the interface's code page into the
    // data's, for a stored field; empty as ProgramText.
    virtual AnsiString StoredProgramText(int Line) { return ProgramText(Line); }
    // The list the formula display fills with the parameters of the item
    // shown ("code", a tab, "name"); nullptr lets the module use its own.
    virtual TStrings* FormulaParams() { return nullptr; }
    // The selected body tab: 0 count items, 1 numeric measured items, 2 text
    // measured items.
    virtual int BodyTab() { return 0; }
    // The type and the result-type combos of the body each get exactly this
    // one entry ("text", a tab, "code").
    virtual void SetBodyTypeItems(const AnsiString& Item) { (void)Item; }
    virtual void SetResultTypeItems(const AnsiString& Item) { (void)Item; }
    // The message panel shown (and painted at once) while the items are
    // generated, hidden afterwards.
    virtual void ShowMessagePanel(bool Show) { (void)Show; }
    // The measurement-data button: on only while browsing a numeric
    // measured item.
    virtual void EnableMeasureButton(bool Enabled) { (void)Enabled; }
    // The retained-sample controls (check box, warehouse and location with
    // their look-up buttons, quantities and their unit labels).
    virtual void EnableRetainedSampleControls(bool Enabled) { (void)Enabled; }
    // The colour of the retained-sample warehouse and location edits:
    // kRequiredPlaceColor when retained quantities make them required,
    // clWindow otherwise.
    virtual void SetRetainedPlaceColor(TColor Color) { (void)Color; }
    // The document type's choices for a new document once it is saved:
    // confirm it at once, print it at once.
    virtual void SetConfirmAfterSave(bool Value) { (void)Value; }
    virtual void SetPrintAfterSave(bool Value) { (void)Value; }
    // The defect-reason window's copy of each item's key into its defect
    // rows, before a new document is saved. False when the form has no such
    // window: the module then copies the keys itself (CopyKeysToFoot).
    virtual bool SyncDefectKeys() { return false; }
    // The module has set up the fields of DataSet (the head, the items or
    // the defect rows), which it does at every opening: the form lays out
    // what it decides of them (the fields its options hide, the grids'
    // column order and widths, the body page's columns).
    virtual void FieldsOpened(TDataSet* DataSet) { (void)DataSet; }

protected:
    ~IInspectionFormView() = default;
};

// The colour of the retained-sample warehouse and location edits while they
// are required: RGB(255,255,175).
inline constexpr TColor kRequiredPlaceColor = RGB(255, 255, 175);

// The program's own text of a line of its translatable texts (0 "1.计数"
// ... 14 "进行复检"), in the data code page; empty for another line.
AnsiString DefaultProgramText(int Line);

// The code items ("text", a tab, "code") of a coded field of the document
// (TA011, TA012, TA014, TA021, TB006, TB010, TB015, TB016) into Items, in
// their order; nothing for another field. The re-inspection judgement "5"
// is offered only when WithReinspect.
void GetInspectionCodeItems(const AnsiString& FieldName, TStrings* Items, bool WithReinspect = false);

class TdmKWAT27 : public TdmDouble {
    KW_CLASS(TdmKWAT27, TdmDouble)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    // The form's view: the one set, else the owner when it implements the
    // view, else nullptr.
    IInspectionFormView* View() const;
    void SetView(IInspectionFormView* Value) { FView = Value; }

    // Overrides
    bool OpenData() override;
    // Defaults of a new head (after the framework's).
    void SetMainDefaults() override;
    // Defaults of a new inspection item (after the framework's).
    void SetBodyDefaults() override;
    // The framework's step, then the head totals TA022 and TA023.
    void BodyChanged() override;
    // The head keys into every item, then each item's key into its defect
    // rows (the view's SyncDefectKeys, else CopyKeysToFoot).
    void CopyKeysToBody() override;

    // Operations
    // Page 0 count items, 1 numeric measured items, 2 text measured items:
    // the body filter, the columns shown and the type lists; another page
    // only switches the filter on.
    virtual void ShowBodyPage(int Page);
    // Only the columns page Page shows (after the body opened anew).
    void ShowBodyPageColumns(int Page);
    // The measurement-data button by the current item and the form's state
    // (on only while browsing a numeric measured item).
    void UpdateMeasureButton();
    // Fills an empty body from the server's "InspectItem" for the head's
    // item, quantity to inspect and method. A body with rows is left alone.
    void GenerateInspectItems();
    // The result fields TB016, TB017 and TB018 writable or read-only by the
    // current item's type and result type.
    void SetResultFieldsReadOnly();
    // Each item's key into its defect rows, position by position from the
    // body key list to the foot key list, over every item and defect row.
    void CopyKeysToFoot();

    // Module state
    // The uninspected quantity of the arrival line (arrival unit) and the
    // batch quantity awaiting re-inspection, of the current document.
    double UninspectedQty() const { return FUninspectedQty; }
    double ReinspectQty() const { return FReinspectQty; }
    // On while a package quantity is converted back into the destroyed
    // quantity; the form clears it when it updates its commands.
    bool Converting() const { return FConverting; }
    void SetConverting(bool Value) { FConverting = Value; }

    // Head event handlers
    void cdsMainAfterOpen(TDataSet* DataSet);
    void cdsMainAfterScroll(TDataSet* DataSet);
    void cdsMainTA001Validate(TField* Sender);
    void cdsMainTA002Validate(TField* Sender);
    void cdsMainTA003Validate(TField* Sender);
    void cdsMainTA019Validate(TField* Sender);
    void cdsMainTA006Validate(TField* Sender);
    void cdsMainTA030Validate(TField* Sender);
    void cdsMainTA011Validate(TField* Sender);
    void cdsMainTAC01Validate(TField* Sender);
    void cdsMainTA025Validate(TField* Sender);
    void cdsMainTA008Validate(TField* Sender);
    void cdsMainTA007Validate(TField* Sender);
    void cdsMainTA032Validate(TField* Sender);
    void cdsMainTA009Validate(TField* Sender);
    void cdsMainTAC03Validate(TField* Sender);
    void cdsMainTA042Validate(TField* Sender);
    void cdsMainTA041Validate(TField* Sender);
    void cdsMainTA031Validate(TField* Sender);
    void cdsMainTA033Validate(TField* Sender);
    void cdsMainTA036Validate(TField* Sender);
    void cdsMainTA037Validate(TField* Sender);
    void cdsMainTAC04Validate(TField* Sender);
    void cdsMainTA003C6CGetText(TField* Sender, AnsiString& Text, bool DisplayText);
    void cdsMainTAC04C1GetText(TField* Sender, AnsiString& Text, bool DisplayText);

    // Body event handlers
    void cdsBody1AfterOpen(TDataSet* DataSet);
    void cdsBody1AfterScroll(TDataSet* DataSet);
    void cdsBody1AfterPost(TDataSet* DataSet);
    void cdsBody1AfterDelete(TDataSet* DataSet);
    void cdsBody1BeforeEdit(TDataSet* DataSet);
    void cdsBody1NewRecord(TDataSet* DataSet);
    void cdsBody1TB004Validate(TField* Sender);
    void cdsBody1TB005Validate(TField* Sender);
    void cdsBody1TB007Validate(TField* Sender);
    void cdsBody1TB008Validate(TField* Sender);
    void cdsBody1TB009Validate(TField* Sender);
    void cdsBody1TB015Validate(TField* Sender);
    void cdsBody1TB016Validate(TField* Sender);
    void cdsBody1TB017Validate(TField* Sender);
    void cdsBody1TB022GetText(TField* Sender, AnsiString& Text, bool DisplayText);

    // Defect-reason event handlers
    void cdsFootAfterOpen(TDataSet* DataSet);
    void cdsFootTC005Validate(TField* Sender);
    void cdsFootTC006Validate(TField* Sender);

    // Components
    TClientDataSet* cdsFoot = nullptr;
    TDataSource* dsFoot = nullptr;

private:
    detail::TOwnerAs<IInspectionFormView> FOwnerView;
    // Field set-up after each opening: labels, read-only, hidden, handlers.
    void SetupHeadFields();
    void SetupBodyFields();
    void SetupFootFields();
    // The quantity and decimal-group formats of the start-up put on the
    // fields of DataSet again: the fields are made anew at every opening,
    // and without them the quantities would show raw beside the computed
    // texts, which are always formatted.
    void ApplyQuantityFormats(TDataSet* DataSet);
    // The defect rows bound to the items' current defect field and open.
    void OpenFoot();
    // The program text of Line (the view's, else the module's own), as
    // shown, and as stored in a field (in the data's code page).
    AnsiString ProgramText(int Line);
    AnsiString StoredProgramText(int Line);
    // The rows of the server's "SimpleSQL" for Query and Columns.
    Variant SimpleSQL(const AnsiString& Query, const AnsiString& Columns);
    // The server's named function Name over Params; raises on failure.
    Variant Counter(const AnsiString& Name, const Variant& Params);
    // The server's QtyAdd over Params, asked once for the same quantities
    // while one document is shown: the head's quantity texts are formatted
    // at each refresh of its edits, two or three times as it opens (the
    // digits the sum rounds to are read again for the next document).
    Variant QuantitySum(const Variant& Params);
    std::unordered_map<std::string, Variant> FQuantitySums;
    // The package twin of a quantity (or, Backwards, the quantity of a
    // package field) by the item's conversion.
    void ConvertToPackages(TField* Sender, const char* Twin, bool Backwards = false);
    // The view's colour of the retained-sample warehouse and location.
    void ColourRetainedPlace(double Retained, double RetainedPackages);
    // Value in the quantity display of the head's computed texts.
    void ShowQuantityText(TField* Sender, double Value, AnsiString& Text);
    // The quantity of the arrival line still to inspect, less the batch's
    // quantity awaiting re-inspection, in the arrival unit, from the head's
    // current values.
    double QuantityToInspect();
    // After a body post or delete: the destroyed quantity from the items
    // whose samples are destroyed, and the judgement back to accept when
    // every decisive item passes.
    void FollowBody();
    // FollowBody's counts read from the item columns; False when they must
    // be walked.
    bool CountBodyByColumns(double& Destroyed, int& Decisive, int& Passed);
    // The judgement of a count item from its RE and defect quantity.
    void JudgeCountItem(double Rejection, double Defects);

    IInspectionFormView* FView = nullptr;
    // Own list for the formula display while the view has none.
    TStringList* FFormulaParams = nullptr;
    double FUninspectedQty = 0;
    double FReinspectQty = 0;
    bool FConverting = false;
};
