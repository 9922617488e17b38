#pragma once
// Support routines of the document framework around applying a document:
// turning the stamped (negative) FLAG of a record positive before its packet
// goes out, applying a data set's updates, suspending a data set's events and
// filling the null fields of a new record; and the shell's file-properties
// request.
//
//   if (!ApplyDataSetUpdates(Brokers, cdsMain)) ... // the reconcile handler saw each refused row

#include "host/LibVCLs.h"

#include "platform/db/DB.h"
#include "platform/ui/core/Messages.h"

#include <functional>
#include <type_traits>
#include <vector>

class TBrokers;
class TFDBGrid;
class TMenuItem;
class TToolBar;
class TToolButton;

// One FLAG that NormalizeFlagField turned positive: the row and the stamped
// value it had, so that an apply that fails can give the stamp back.
struct TFlagChange {
    TDataSet* DataSet = nullptr;
    TBookmark Bookmark;
    double Stamped = 0;
};

// Turns every negative FLAG positive: for the top data set its current
// record, and every record of every nested data set below it (Nested True
// walks a nested data set's records from the last to the first; of a client
// data set it visits only those with a pending change, of their own or below
// them, or a negative FLAG, the same way, and ends on the first). Events and
// controls of each data set are suspended while it is written. Answers True
// unless a nested call answered False. With Changes, each FLAG changed is
// recorded there, top first.
bool NormalizeFlagField(TDataSet* DataSet, bool Nested, std::vector<TFlagChange>* Changes = nullptr);
// Puts the stamped FLAGs of Changes back, in reverse order, with events and
// controls suspended; rows that no longer exist are skipped.
void RestoreFlagFields(const std::vector<TFlagChange>& Changes);

// Normalises FLAG, posts DataSet and applies its updates with no tolerated
// errors; True when the server took everything. When it refused a row (the
// data set's reconcile handler saw it) or the apply raised, the FLAGs are
// stamped again as they were, so a retry stores the same FLAG as one good
// save would. An exception is written to the alert log under
// "Class knlRadical-311" and raised again.
bool ApplyDataSetUpdates(TBrokers* Brokers, TDataSet* DataSet);

// Saves and clears the ten events of a data set that an internal edit must
// not fire (DataSetEventNames); RestoreDataSetEvents (LibVCLs) puts them
// back.
void SaveDataSetEvents(TDataSet* DataSet, TDataSetEventRec& Saved);

// Writes '' into every null string field and "0" into every null small-
// integer, integer and float field of the current record, with the field's
// validation and change handlers out of the way; other types and read-only
// fields stay null.
void FillNullFields(TDataSet* DataSet);

// Shows FileName's properties: its name, folder, size and time of the last
// change in an information box (an error box when the file is not there).
// A handler, when set (a desktop back end with a shell of its own), takes
// the request instead.
void ShowFileProperties(const AnsiString& FileName);
void SetFilePropertiesHandler(std::function<void(const AnsiString&)> handler);

// Fits the data columns of a document grid to its client width
// (FitGridColumns); nothing happens for nullptr.
void FitDBGridColumns(TFDBGrid* Grid);

// Adds to Parent a menu item that Owner owns, named Name, with Caption (UTF-8
// text, shown in the code page), ShortCut and OnClick; answers the item.
TMenuItem* AddMenuItem(TComponent* Owner, TMenuItem* Parent, const char* Name, const char* Caption,
    TShortCut ShortCut, const TNotifyEvent& OnClick);
// The same with a handler of the form that owns the item (nullptr: none).
template<typename Form>
TMenuItem* AddMenuItem(Form* Owner, TMenuItem* Parent, const char* Name, const char* Caption, TShortCut ShortCut,
    std::type_identity_t<void (Form::*)(TObject*)> Click)
{
    return AddMenuItem(static_cast<TComponent*>(Owner), Parent, Name, Caption, ShortCut,
        Click ? MakeEvent(Owner, Click) : TNotifyEvent());
}

// Adds to ToolBar a tool button that Owner owns, named Name, with Hint (UTF-8
// text, shown in the code page), ImageIndex and OnClick; answers the button.
TToolButton* AddToolButton(TComponent* Owner, TToolBar* ToolBar, const char* Name, const char* Hint, int ImageIndex,
    const TNotifyEvent& OnClick);
// The same with a handler of the form that owns the button (nullptr: none).
template<typename Form>
TToolButton* AddToolButton(Form* Owner, TToolBar* ToolBar, const char* Name, const char* Hint, int ImageIndex,
    std::type_identity_t<void (Form::*)(TObject*)> Click)
{
    return AddToolButton(static_cast<TComponent*>(Owner), ToolBar, Name, Hint, ImageIndex,
        Click ? MakeEvent(Owner, Click) : TNotifyEvent());
}
