#pragma once
// What the single-table module's exports and the master-detail module's
// body exports share: the messages, the export file, the run of one export
// (data sets held in place, the progress window) and the cell values.

#include "framework/SingleCD.h"

#include <vector>

class TfrmShowStatus;

namespace detail {

// A language text of package "TdmSingle" of the module's form, its default
// converted for the interface first unless Convert is False.
AnsiString ExportLangText(TdmSingle* Module, const char* Id, const char* Default, bool Convert = true);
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

} // namespace detail
