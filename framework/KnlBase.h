#pragma once
// Data-set routines the base data module and the base document form share:
// deleting a record with every row nested under it, fetching the next packet
// of a client data set, re-opening a data set with a condition and an order
// its provider binds, finding the first required field left blank, the
// per-user grid layouts (field order, display width and number format) in
// ".ugs" files, and the shell's open of a document file.
//
//   if (!OpenWithCondition(cdsMain, "QMSTA.TA001='A1'", "TA001")) ... // logged; the data set stays closed
//   SaveGridView(Brokers->UserID, Brokers->ProgramID + "C", cdsMain, -1);
//
// A field list names fields of several data sets: items separated by ";",
// each a data-set name, ":" and field names separated by ","
// ("cdsMain:TA001,TA002;cdsBody1:TB004"). Data-set names match without
// regard to case.

#include "platform/rtl/AnsiString.h"

#include <functional>
#include <utility>
#include <vector>

class TClientDataSet;
class TDataSet;
class TDataSource;
class TField;

// Deletes the current record of DataSet after the rows nested under it
// (each nested data set from its last row to its first, each row after its
// own nested rows). AllRecords on a nested data set deletes all its rows.
// With DetachEvents its delete and scroll events are out of the way while
// it runs. Nothing is applied. Failures of the delete pass to the caller;
// events and controls are restored in every case. True.
bool CascadeDelete(TDataSet* DataSet, bool AllRecords, bool DetachEvents);

// At the end of the fetched rows: the next packet; elsewhere: the last
// fetched row.
void FetchNextPacket(TClientDataSet* DataSet);
// The next packet, only at the end of the fetched rows and in browse state,
// with the controls and the data source's state-change event held meanwhile.
void FetchMorePacket(TClientDataSet* DataSet, TDataSource* DataSource);

// Closes DataSet, sends its provider [Condition as wide text, Order] (the
// provider binds them as the WHERE and ORDER BY of its next query; "All"
// means no condition) and opens it again. A failure is written to the alert
// log under "knlBase-103" and answered False; the data set may then be
// closed.
bool OpenWithCondition(TClientDataSet* DataSet, const AnsiString& Condition, const AnsiString& Order);

// The first field of DataSet's item of Spec whose trimmed text is empty;
// read-only, invisible and non-data fields are skipped.
bool FindBlankField(TDataSet* DataSet, const AnsiString& Spec, TField*& Field);

// The layout of DataSet in the INI file FileName: one section per data set
// (name, and "_n" for body data sets when Number >= 0), one line per field:
// "position;width", and ";format" for number fields.
void LoadFieldLayout(const AnsiString& FileName, TDataSet* DataSet, int Number);
void SaveFieldLayout(const AnsiString& FileName, TDataSet* DataSet, int Number);

// The user's layout file: <G>\<SubDir>\<FileStem>.ugs, G from the client
// configuration ([Client Components] GridViewDataPath, else the client path
// and "c_Data\"). Loading falls back on the shared <G>\<FileStem>.ugs.
// SubDir and FileStem are single names: one holding a path separator, a
// drive or "..", is refused (False, nothing read or written).
bool LoadGridView(const AnsiString& SubDir, const AnsiString& FileStem, TDataSet* DataSet, int Number);
bool SaveGridView(const AnsiString& SubDir, const AnsiString& FileStem, TDataSet* DataSet, int Number);
// The folder G, with a trailing backslash.
AnsiString GridViewFolder();

// The shell's "open" of a document file (an export's result, a checked-out
// item document). There is no shell here: a handler (tests, a desktop back
// end) receives the request; without one nothing happens.
void ShellOpenDocument(const AnsiString& FileName);
void SetShellOpenHandler(std::function<void(const AnsiString&)> handler);

namespace detail {
// The fields of the item of Spec that names DataSetName (case ignored), ""
// when none.
AnsiString FieldListItem(const AnsiString& Spec, const AnsiString& DataSetName);
// True when Name can be one file or folder name inside another folder.
bool IsPlainFileName(const AnsiString& Name);
// The items of a field list as (data-set name, field part), both trimmed;
// items without ":" are left out.
std::vector<std::pair<AnsiString, AnsiString>> FieldListItems(const AnsiString& Spec);
// Text split at ",", each item trimmed, empty items left out.
std::vector<AnsiString> CommaItems(const AnsiString& Text);
} // namespace detail
