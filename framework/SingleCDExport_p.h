#pragma once
// What the single-table module's exports and the master-detail module's
// body exports share: the messages, the export file, the run of one export
// (data sets held in place, the progress window) and the cell values.

#include "framework/SingleCD.h"

#include <functional>
#include <vector>

class TfrmShowStatus;

namespace detail {

// A language text of package "TdmSingle" of the module's form, its default
// converted for the interface first unless Convert is False.
AnsiString ExportLangText(TdmSingle* Module, const char* Id, const char* Default, bool Convert = true);
// The code page of the texts an export hands on (labels and display texts,
// which are the interface's): 950 on a Traditional interface, else 0 (the
// system's).
int ExportTextCodePage(TdmSingle* Module);
// A fixed text (UTF-8) for the interface.
AnsiString ExportFixedText(TdmSingle* Module, const AnsiString& Text);
// Creates the export folder when missing; False when it cannot.
bool MakeExportFolder(const AnsiString& Folder);
// A floating-point value as the C locale writes it (shortest text that reads
// back as the same double), whatever the user's separators.
AnsiString InvariantFloatText(double Value);
// The visible fields of DataSet in field order.
std::vector<TField*> VisibleFields(TDataSet* DataSet);
bool IsIntegerField(TField* Field);
bool IsFloatField(TField* Field);
// A float field shown with the percent edit mask.
bool IsPercentField(TField* Field);

// One export's hold on its data sets: each bookmarked with its controls
// disabled, and the progress window; all given back when it goes, however
// the export ends.
class TExportRun {
public:
    TExportRun(TdmSingle* Module, std::vector<TDataSet*> DataSets);
    ~TExportRun();
    TExportRun(const TExportRun&) = delete;
    TExportRun& operator=(const TExportRun&) = delete;

    void ShowProgress(const AnsiString& Caption, int Max);
    void SetMax(int Max);
    void StepIt();

private:
    struct THeld {
        TDataSet* DataSet;
        TBookmark Mark;
    };
    std::vector<THeld> FHeld;
    TfrmShowStatus* FStatus = nullptr;
    TdmSingle* FModule;
};

// The cells of one export through the spreadsheet application.
class TExcelCells {
public:
    TExcelCells(TdmSingle* Module, TComponent* Owner, bool Formatted, bool AllText)
        : FModule(Module), FOwner(Owner), FFormatted(Formatted), FAllText(AllText)
    {
    }
    // A header cell; its failure ends the export.
    void Label(int Row, int Col, const AnsiString& Text);
    // A field's value, typed as the export types it. A cell that cannot be
    // written says "Error!" in red and is counted; the export goes on.
    void Field(int Row, int Col, TField* Field);
    int FailedCells() const { return FFailedCells; }

private:
    void Write(int Row, int Col, TField* Field);

    TdmSingle* FModule;
    TComponent* FOwner;
    bool FFormatted;
    bool FAllText;
    int FFailedCells = 0;
};

// One export through the module's spreadsheet application: the workbook
// (its sheet named after the program), the cells Write puts (it holds its
// data sets and the progress window itself, and gives them back before it
// returns), then the folder, the save and the offer to open it. FixedTexts
// takes the text export's fixed messages instead of the language texts.
// True only when the whole workbook was saved.
bool RunExcelExport(TdmSingle* Module, bool FixedTexts, const std::function<void(TExcelCells&)>& Write,
    TComponent* Owner, bool Formatted, bool AllText);
// One BIFF export without the application: the folder, the file, the cells
// Write puts through the filter, then the offer to open it.
bool RunXlsExport(TdmSingle* Module, const std::function<void(TXLSExport&)>& Write);
// A field's cell of the BIFF export at Row, Col.
void WriteXlsField(TdmSingle* Module, TXLSExport& Xls, int Row, int Col, TField* Field, TComponent* Owner);

} // namespace detail
