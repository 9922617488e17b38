#include "framework/knlRadical.h"

#include "framework/KnlDouble.h"

#include "controls/FDBGrid.h"

#include "host/LibStrs.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/core/Menus.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace {

std::function<void(const AnsiString&)>& FilePropertiesHandler()
{
    static std::function<void(const AnsiString&)> handler;
    return handler;
}

// Events saved and cleared for as long as the guard lives.
class TEventsSuspended {
public:
    explicit TEventsSuspended(TDataSet* ds) : m_ds(ds) { SaveDataSetEvents(m_ds, m_saved); }
    ~TEventsSuspended() { RestoreDataSetEvents(m_ds, m_saved); }
    TEventsSuspended(const TEventsSuspended&) = delete;
    TEventsSuspended& operator=(const TEventsSuspended&) = delete;

private:
    TDataSet* m_ds;
    TDataSetEventRec m_saved;
};

// Every row of the data set in view for as long as the guard lives: the
// save counts are the document's, not only those of the rows a page filter
// shows.
class TFilterSuspended {
public:
    explicit TFilterSuspended(TDataSet* ds) : m_ds(ds), m_filtered(ds->Filtered())
    {
        if (m_filtered)
            m_ds->SetFiltered(false);
    }
    ~TFilterSuspended()
    {
        if (m_filtered && m_ds->Active())
            m_ds->SetFiltered(true);
    }
    TFilterSuspended(const TFilterSuspended&) = delete;
    TFilterSuspended& operator=(const TFilterSuspended&) = delete;

private:
    TDataSet* m_ds;
    bool m_filtered;
};

// Writes FLAG of the current record (in edit, then posted).
void WriteFlag(TDataSet* ds, TField* flag, double value)
{
    if (ds->State() != dsEdit && ds->State() != dsInsert)
        ds->Edit();
    // The save count is the program's own: shown read-only (manager mode),
    // it takes the write all the same.
    const bool readOnly = flag->ReadOnly();
    flag->SetReadOnly(false);
    TScopeExit back([&] { flag->SetReadOnly(readOnly); });
    flag->SetAsFloat(value);
    ds->Post();
}

// Makes the current record's FLAG positive when it is negative.
void NormalizeCurrent(TDataSet* ds, std::vector<TFlagChange>* changes)
{
    TField* flag = ds->FindField("FLAG");
    if (!flag || flag->IsNull() || flag->AsFloat() >= 0)
        return;
    const double stamped = flag->AsFloat();
    WriteFlag(ds, flag, std::fabs(stamped));
    if (changes)
        changes->push_back({ds, ds->GetBookmark(), stamped});
}

// The rows (positions in view order) that can hold a negative FLAG: those
// with a pending change of their own or below them, and any whose FLAG reads
// negative. False when the rows must be walked instead: not a client data
// set, or a row is being edited there (moving would post it).
bool StampedRows(TDataSet* ds, std::vector<int>& rows)
{
    auto* cds = dynamic_cast<TClientDataSet*>(ds);
    if (!cds || ds->State() != dsBrowse)
        return false;
    rows = cds->ChangedRowPositions();
    if (TField* flag = ds->FindField("FLAG")) {
        if (!IsNumberField(flag))
            return false; // a FLAG held as text is read by the walk
        const TColumnScan values = cds->ScanColumn(flag);
        if (!values.Valid())
            return false;
        for (int i = 0; i < values.Count(); ++i)
            if (!values.IsNull(i) && values.AsFloat(i) < 0)
                rows.push_back(i);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return true;
}

bool NormalizeNestedOf(TDataSet* ds, std::vector<TFlagChange>* changes)
{
    bool ok = true;
    for (int i = 0; i < ds->FieldCount(); ++i)
        if (auto* field = dynamic_cast<TDataSetField*>(ds->Fields()[i]))
            if (field->NestedDataSet() && field->NestedDataSet()->Active())
                ok = NormalizeFlagField(field->NestedDataSet(), true, changes) && ok;
    return ok;
}

} // namespace

bool NormalizeFlagField(TDataSet* DataSet, bool Nested, std::vector<TFlagChange>* Changes)
{
    if (!DataSet)
        return true;
    if (DataSet->DataSetField() && Nested) {
        TEventsSuspended events(DataSet);
        TControlsDisabled controls(*DataSet);
        TFilterSuspended unfiltered(DataSet);
        // The rows are visited by bookmark: a row made positive moves under
        // an index on FLAG (a body sorted by it), so positions taken before
        // would miss some rows and meet others twice.
        std::vector<TBookmark> marks;
        if (std::vector<int> rows; StampedRows(DataSet, rows)) {
            for (const int row : rows) {
                DataSet->SetRecNo(row + 1);
                marks.push_back(DataSet->GetBookmark());
            }
        } else {
            for (DataSet->First(); !DataSet->Eof(); DataSet->Next())
                marks.push_back(DataSet->GetBookmark());
        }
        bool ok = true;
        for (const TBookmark& mark : marks) {
            if (!DataSet->BookmarkValid(mark))
                continue;
            DataSet->GotoBookmark(mark);
            ok = NormalizeNestedOf(DataSet, Changes) && ok;
            NormalizeCurrent(DataSet, Changes);
        }
        DataSet->First();
        return ok;
    }
    const bool ok = NormalizeNestedOf(DataSet, Changes);
    TEventsSuspended events(DataSet);
    TControlsDisabled controls(*DataSet);
    NormalizeCurrent(DataSet, Changes);
    return ok;
}

void RestoreFlagFields(const std::vector<TFlagChange>& Changes)
{
    for (auto it = Changes.rbegin(); it != Changes.rend(); ++it) {
        TDataSet* ds = it->DataSet;
        if (!ds->Active())
            continue;
        TEventsSuspended events(ds);
        TControlsDisabled controls(*ds);
        TFilterSuspended unfiltered(ds);
        if (!ds->BookmarkValid(it->Bookmark))
            continue;
        ds->GotoBookmark(it->Bookmark);
        WriteFlag(ds, ds->FieldByName("FLAG"), it->Stamped);
    }
}

bool ApplyDataSetUpdates(TBrokers*, TDataSet* DataSet)
{
    if (!DataSet)
        return false;
    std::vector<TFlagChange> changes;
    const TBookmark head = DataSet->GetBookmark();
    // Nothing has gone out yet when normalising or posting raises: the
    // stamps go back all the same.
    auto restore = [&] {
        if (DataSet->State() == dsEdit || DataSet->State() == dsInsert)
            return;
        if (DataSet->BookmarkValid(head))
            DataSet->GotoBookmark(head);
        RestoreFlagFields(changes);
        // Writing the nested rows back put the head into edit; it was
        // posted before the apply and is left so.
        if (DataSet->State() == dsEdit) {
            TEventsSuspended events(DataSet);
            DataSet->Post();
        }
    };
    {
        TScopeExit restoreOnFailure(restore);
        NormalizeFlagField(DataSet, true, &changes);
        if (DataSet->State() == dsEdit || DataSet->State() == dsInsert)
            DataSet->Post();
        restoreOnFailure.Dismiss();
    }
    auto* cds = dynamic_cast<TClientDataSet*>(DataSet);
    if (!cds)
        return true;
    try {
        const bool applied = cds->ApplyUpdates(0) == 0;
        if (!applied)
            restore();
        return applied;
    } catch (const std::exception& e) {
        WriteAlertLog("Class knlRadical-311", e.what(), "D");
        restore();
        throw;
    }
}

void SaveDataSetEvents(TDataSet* DataSet, TDataSetEventRec& Saved) { SaveAndClearDataSetEvents(DataSet, Saved); }

void FillNullFields(TDataSet* DataSet)
{
    if (!DataSet)
        return;
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField* field = DataSet->Fields()[i];
        // Read-only fields (the provider's computed columns) are not the
        // record's to fill.
        if (!field->IsNull() || field->ReadOnly())
            continue;
        const char* text = nullptr;
        switch (field->DataType()) {
        case ftString:
        case ftFixedChar:
        case ftWideString: text = ""; break;
        case ftSmallint:
        case ftInteger:
        case ftFloat: text = "0"; break;
        default: break;
        }
        if (!text)
            continue;
        TRestore validate(field->OnValidate);
        TRestore change(field->OnChange);
        field->OnValidate = {};
        field->OnChange = {};
        field->SetAsString(text);
    }
}

// Without a shell the program shows the file's general properties itself,
// as the shell's properties page does: name, folder, size and the time of
// the last change; a file that is not there is reported as such.
void ShowFileProperties(const AnsiString& FileName)
{
    if (FilePropertiesHandler()) {
        FilePropertiesHandler()(FileName);
        return;
    }
    const std::filesystem::path path = LocalPath(FileName);
    const AnsiString name = ExtractFileName(FileName);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (FileName.IsEmpty() || error) {
        Application->MessageBox(GB("找不到文件 \"") + FileName + GB("\"。"), name, MB_OK | MB_ICONERROR);
        return;
    }
    const int age = FileAge(FileName);
    AnsiString text = GB("名称：") + name + "\r\n" + GB("位置：") + ExcludeTrailingPathDelimiter(ExtractFilePath(FileName))
        + "\r\n" + GB("大小：") + FormatFloat("#,##0", static_cast<double>(size)) + GB(" 字节") + "\r\n"
        + GB("修改时间：") + (age == -1 ? AnsiString() : FormatDateTime("yyyy/mm/dd hh:nn:ss", FileDateToDateTime(age)));
    Application->MessageBox(text, name + GB(" 属性"), MB_OK | MB_ICONINFORMATION);
}

void SetFilePropertiesHandler(std::function<void(const AnsiString&)> handler)
{
    FilePropertiesHandler() = std::move(handler);
}

namespace {

// The document grid as the column fit sees a data grid.
struct TGridFit {
    TFDBGrid* Grid;
    TDataSource* DataSource() const { return Grid->DataSource(); }
    int FieldCount() const { return Grid->Columns()->Count(); }
    int ColWidths(int i) const { return Grid->ColWidths(i); }
    void SetColWidths(int i, int w) { Grid->SetColWidths(i, w); }
    int ClientWidth() const { return Grid->ClientWidth(); }
    TWinControl* Parent() const { return Grid->Parent(); }
    bool Enabled() const { return Grid->Enabled(); }
    void SetEnabled(bool v) { Grid->SetEnabled(v); }
};

} // namespace

void FitDBGridColumns(TFDBGrid* Grid)
{
    if (!Grid)
        return;
    TGridFit fit{Grid};
    FitGridColumns(&fit);
}

TMenuItem* AddMenuItem(TComponent* Owner, TMenuItem* Parent, const char* Name, const char* Caption,
    TShortCut ShortCut, const TNotifyEvent& OnClick)
{
    auto* item = New<TMenuItem>(Owner);
    item->SetName(Name);
    item->SetCaption(GB(Caption));
    item->SetShortCut(ShortCut);
    if (OnClick.Assigned())
        item->OnClick = OnClick;
    Parent->Add(item);
    return item;
}

TToolButton* AddToolButton(TComponent* Owner, TToolBar* ToolBar, const char* Name, const char* Hint, int ImageIndex,
    const TNotifyEvent& OnClick)
{
    auto* button = New<TToolButton>(Owner);
    button->SetName(Name);
    button->SetParent(ToolBar);
    button->SetHint(GB(Hint));
    button->SetImageIndex(ImageIndex);
    if (OnClick.Assigned())
        button->OnClick = OnClick;
    return button;
}
