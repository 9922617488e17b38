// The single-table module's spreadsheet exports.

#include "framework/SingleCDExport_p.h"

#include "framework/KnlBase.h"
#include "framework/OleExcel.h"
#include "framework/ShowStatusCF.h"

#include "host/Brokers.h"
#include "host/LibStrs.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/comctrls/Gauges.h"
#include "platform/ui/core/Dialogs.h"
#include "platform/ui/gridkit/wwdbcomb.h"
#include "platform/ui/gridkit/wwdbgrid.h"

#include <charconv>

namespace detail {

// The default is converted before the lookup, so a module whose owner has no single-form link
// still returns a readable text. With a link, FormLangMsg receives that same text and may put the
// form's own wording in its place.
AnsiString ExportLangText(TdmSingle* Module, const char* Id, const char* Default, bool Convert)
{
    AnsiString text = GB(Default);
    if (Module->SingleLink())
        Module->FormLangMsg("TdmSingle", Id, GB(Default), Convert, text);
    return text;
}

int ExportTextCodePage(TdmSingle* Module)
{
    return Module->SingleLink() && Module->FormUICodePage() == TCodePage::BIG5 ? CodePages::BIG5 : 0;
}

AnsiString ExportFixedText(TdmSingle* Module, const AnsiString& Text)
{
    return Module->SingleLink() ? VarToStr(Module->FormToUI(Text)) : Text;
}

bool MakeExportFolder(const AnsiString& Folder)
{
    return DirectoryExists(Folder) || ForceDirectories(Folder);
}

// std::to_chars ignores the locale, so 1234.5 gives "1234.5" even for a user whose decimal point
// is a comma. It writes no terminating zero, hence the string built from the range up to r.ptr.
// The shortest form of a double needs at most 24 characters, so the 64 of the buffer cannot run
// out.
AnsiString InvariantFloatText(double Value)
{
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, Value);
    return AnsiString(std::string(buffer, r.ptr));
}

// A field's place in the result is its column in the export, so a hidden field leaves no gap: with
// the third of four fields hidden, the fourth lands at index 2. The pointers still belong to
// DataSet and hold only while its fields exist.
std::vector<TField*> VisibleFields(TDataSet* DataSet)
{
    std::vector<TField*> fields;
    for (int i = 0; i < DataSet->FieldCount(); ++i)
        if (TField* f = DataSet->Fields().Fields(i); f->Visible())
            fields.push_back(f);
    return fields;
}

bool IsIntegerField(TField* Field)
{
    return Field->DataType() == ftSmallint || Field->DataType() == ftInteger;
}

bool IsFloatField(TField* Field)
{
    const TFieldType t = Field->DataType();
    return t == ftFloat || t == ftCurrency || t == ftBCD;
}

// The mask must match character for character. TExcelCells::Write uses this to put the shown text,
// while WriteXlsField does not ask and writes the raw number.
bool IsPercentField(TField* Field) { return Field->EditMask() == "###.##%;1; "; }

TExportRun::TExportRun(TdmSingle* Module, std::vector<TDataSet*> DataSets) : FModule(Module)
{
    for (TDataSet* ds : DataSets) {
        FHeld.push_back({ds, ds->GetBookmark()});
        ds->DisableControls();
    }
}

TExportRun::~TExportRun()
{
    // The data sets are released in the reverse of the order they were held. Each goes back to its
    // bookmark before its controls are enabled, so the bound controls see the old position and not
    // the end of the walk. A data set closed meanwhile keeps no position, but its controls are
    // still enabled.
    for (auto it = FHeld.rbegin(); it != FHeld.rend(); ++it) {
        try {
            if (it->DataSet->Active() && it->DataSet->BookmarkValid(it->Mark))
                it->DataSet->GotoBookmark(it->Mark);
        } catch (const Exception&) {
            // The position is a courtesy; the controls must come back.
        }
        it->DataSet->EnableControls();
    }
    if (FStatus) {
        FStatus->CloseStatus();
        FStatus->Free();
    }
}

void TExportRun::ShowProgress(const AnsiString& Caption, int Max)
{
    FStatus = New<TfrmShowStatus>(FModule);
    FStatus->ShowStatus(Caption, 0, Max);
}

// The maximum given to ShowProgress is counted before the remaining packets are fetched. The
// exports call this after FetchAll with the full count, so that the bar does not fill too early.
void TExportRun::SetMax(int Max)
{
    if (FStatus)
        FStatus->StatusBar->SetMaxValue(Max);
}

void TExportRun::StepIt()
{
    if (FStatus)
        FStatus->StepIt();
}

} // namespace detail

using namespace detail;

namespace {

void Warn(const AnsiString& Text) { ::MessageDlg(Text, mtWarning, {mbOK}, 0); }

// Only an explicit Yes counts. Closing the box by other means is a No, upon which RunExcelExport
// disconnects the application.
bool AskOpen(const AnsiString& Question) { return ::MessageDlg(Question, mtConfirmation, {mbYes, mbNo}, 0) == mrYes; }

// The question whether to open the file, as the text export and the BIFF
// export ask it.
AnsiString FixedOpenQuestion(TdmSingle* dm, const AnsiString& FileName)
{
    return ExportFixedText(dm, GB("转出文档: ") + "\r" + FileName + "\r\r" + GB("是否打开文档?"));
}

AnsiString FixedFolderError(TdmSingle* dm, const AnsiString& Folder)
{
    return ExportFixedText(dm, GB("创建目录：") + Folder + GB(" 失败!"));
}

} // namespace

namespace detail {

void TExcelCells::Label(int Row, int Col, const AnsiString& Text) { FModule->OLEExcel1->PutStr(Row, Col, Text, true, nullptr); }

void TExcelCells::Field(int Row, int Col, TField* f)
{
    // An abort has to pass untouched, so its handler stands before the general one, which would
    // otherwise mark the cell and carry on. The mark is written straight to the sheet without a
    // new number format, so a format that was set before the value failed stays on the cell.
    try {
        Write(Row, Col, f);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception&) {
        // The cell says so and the export goes on; a mark that cannot be
        // made either ends the export.
        ++FFailedCells;
        TOLEExcel* excel = FModule->OLEExcel1;
        excel->Cell(Row, Col).OlePropertyGet("Font").OlePropertySet("ColorIndex", 3);
        excel->Sheet.OlePropertySet("Cells", Row, Col, "Error!");
    }
}

// The order of the branches decides the kind of cell: strings and booleans go first, and the
// all-text branch stands before the numeric ones so that it can take numbers away from them. Text
// branches write a cell even for an empty value, whereas a null number in the typed branches
// leaves its cell unwritten.
void TExcelCells::Write(int Row, int Col, TField* f)
{
    TOLEExcel* excel = FModule->OLEExcel1;
    const TFieldType t = f->DataType();
    AnsiString text;
    if (t == ftString || t == ftWideString) {
        FModule->GetExportText(f->DataSet(), FOwner, text, f->DisplayText(), f->FieldName());
        excel->PutStr(Row, Col, text, true, nullptr);
    } else if (t == ftBoolean) {
        excel->PutStr(Row, Col, f->AsBoolean() ? "Y" : "N", true, nullptr);
    } else if (FAllText && (IsIntegerField(f) || IsFloatField(f) || t == ftFixedChar)) {
        excel->PutStr(Row, Col, f->DisplayText(), true, nullptr);
    } else if (IsIntegerField(f)) {
        // A missing number is no zero: its cell stays empty.
        if (f->IsNull())
            return;
        // The decimals are a setting of the driver that outlasts a cell. Without this line an
        // integer after a two-decimal amount would be formatted with two decimals.
        excel->SetDecimals(0);
        excel->PutInt(Row, Col, true, f->AsInteger());
    } else if (IsFloatField(f)) {
        // A percent field goes out as text because its display text can differ from the stored
        // number, such as "12.50%" for 0.125.
        if (IsPercentField(f)) {
            excel->PutStr(Row, Col, f->DisplayText(), true, nullptr);
        } else if (!FFormatted) {
            excel->PutStr(Row, Col, f->Text(), true, nullptr);
        } else if (!f->IsNull()) {
            // A field without a decimal group gets 7 decimals. A negative answer means no number
            // format at all, and catching it first also keeps it out of the unsigned cast below,
            // where -1 would become 65535.
            const int digits = FModule->GetGroupDigits(f->FieldName(), 7);
            if (digits < 0) {
                excel->PutFloat(Row, Col, nullptr, false, f->AsFloat());
            } else {
                excel->SetDecimals(static_cast<std::uint16_t>(digits));
                excel->PutFloat(Row, Col, nullptr, true, f->AsFloat());
            }
        }
    } else if (t == ftFixedChar) {
        excel->PutStr(Row, Col, f->DisplayText(), true, nullptr);
    }
}

// The steps run from workbook to cells, folder, save and question, and each failure disconnects
// the application before its message shows. Because the folder is made only after the cells are
// written, an export that fails earlier leaves no empty folder behind. A cell that failed singly
// does not stop the run: the workbook is saved and offered, but the answer is False.
bool RunExcelExport(TdmSingle* dm, bool FixedTexts, const std::function<void(TExcelCells&)>& Write,
    TComponent* Owner, bool Formatted, bool AllText)
{
    TOLEExcel* excel = dm->OLEExcel1;
    const AnsiString program = dm->Brokers ? dm->Brokers->ProgramID : AnsiString();
    excel->TextCodePage = ExportTextCodePage(dm);
    try {
        excel->SetConnected(true);
        excel->SetVisible(false);
        excel->NewWorkbook();
        excel->SetSheetName(program);
    } catch (const Exception&) {
        excel->SetConnected(false);
        Warn(FixedTexts ? ExportFixedText(dm, GB("创建新的 EXCEL 文件"))
                        : ExportLangText(dm, "sFailedCreateExcell", "创建新的 EXCEL 文件"));
        return false;
    }

    TExcelCells cells(dm, Owner, Formatted, AllText);
    try {
        // Write must have released its data sets by the time it returns or throws, since message
        // boxes follow. An abort disconnects and travels on without a message, while other
        // exceptions are shown here and end as False.
        Write(cells);
    } catch (const EAbort&) {
        excel->SetConnected(false);
        throw;
    } catch (const Exception& e) {
        // A workbook that misses rows is not kept.
        excel->SetConnected(false);
        ::MessageDlg(e.Message(), mtError, {mbOK}, 0);
        return false;
    }

    AnsiString folder, file;
    const bool named = dm->ExportFileName(folder, file);
    // The test of named comes first so that no folder is ever created from an id that
    // ExportFileName refused. Both failures share one message, which works because folder is
    // filled in even on a refusal.
    if (!named || !MakeExportFolder(folder)) {
        excel->SetConnected(false);
        Warn(FixedTexts ? FixedFolderError(dm, folder)
                        : Format(ExportLangText(dm, "sCreateDirError", "创建目录%s失败!"), {folder}));
        return false;
    }
    try {
        excel->SaveAs(file);
    } catch (const Exception&) {
        excel->SetConnected(false);
        Warn(FixedTexts ? ExportFixedText(dm, GB("保存为---->  ") + file + GB(" 失败!"))
                        : Format(ExportLangText(dm, "sSaveAsError", "保存为----> %s 失败!"), {file}));
        return false;
    }
    if (cells.FailedCells() > 0)
        Warn(ExportFixedText(dm, Format(GB("有 %d 个储存格写入失败, 已标示为 Error!"), {cells.FailedCells()})));
    const AnsiString question = FixedTexts
        ? FixedOpenQuestion(dm, file)
        : Format(ExportLangText(dm, "sOpenDoc", "转出文档: \r%s\r\r是否打开文档?"), {file});
    // On Yes the application stays connected and becomes visible with the saved workbook, so it
    // must not be disconnected here. On No nobody needs it any longer and it is let go.
    if (AskOpen(question))
        excel->SetVisible(true);
    else
        excel->SetConnected(false);
    return cells.FailedCells() == 0;
}

bool RunXlsExport(TdmSingle* dm, const std::function<void(TXLSExport&)>& Write)
{
    AnsiString folder, file;
    const bool named = dm->ExportFileName(folder, file);
    if (!named || !MakeExportFolder(folder)) {
        Warn(FixedFolderError(dm, folder));
        return false;
    }
    // The filter is declared outside the try blocks so that it lives from its creation through the
    // writing, and an early return or a passing abort frees it.
    TOwned<TXLSExport> xls;
    try {
        xls = MakeOwned<TXLSExport>(file);
        xls->TextCodePage = ExportTextCodePage(dm);
        xls->CreateStream(file);
    } catch (const Exception&) {
        ShowMessage("create file: " + file + "  failed!");
        return false;
    }
    try {
        // The cells have to be complete before the page is stored, and the page stored before the
        // stream is closed. An exception from any of the three steps lands in the handlers below.
        Write(*xls);
        xls->StorePage();
        xls->CloseStream();
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        // The filter leaves no file behind when it is freed unclosed.
        ::MessageDlg(e.Message(), mtError, {mbOK}, 0);
        return false;
    }
    // The filter is freed before the question, so it is gone when another program opens the file.
    xls.reset();
    if (AskOpen(FixedOpenQuestion(dm, file)))
        ShellOpenDocument(file);
    return true;
}

// Row and Col count from 0 here, unlike the cells of the spreadsheet application, which count from
// 1. Decimal groups and percent masks play no part: 0.125 is written as 0.125 whatever the field
// shows. Currency and BCD fields take the last branch and are written as their display text.
void WriteXlsField(TdmSingle* dm, TXLSExport& Xls, int Row, int Col, TField* f, TComponent* Owner)
{
    if (IsIntegerField(f) || f->DataType() == ftFloat) {
        // Written the C locale's way, so the file means the same wherever
        // it is read; a missing number stays an empty cell.
        Xls.WriteData(kXlsNumberCell, Row, f->IsNull() ? AnsiString() : InvariantFloatText(f->AsFloat()), Col);
    } else if (f->DataType() == ftBoolean) {
        Xls.WriteData(kXlsTextCell, Row, f->AsBoolean() ? "Y" : "N", Col);
    } else {
        AnsiString text;
        dm->GetExportText(f->DataSet(), Owner, text, f->DisplayText(), f->FieldName());
        Xls.WriteData(kXlsTextCell, Row, text, Col);
    }
}

} // namespace detail

namespace {

// The head export through the spreadsheet application: the labels of the
// visible fields in row 1, a row per record from row 2.
bool ExportThroughExcel(TdmSingle* dm, TDataSet* DataSet, TComponent* Owner, bool Formatted, bool AllText)
{
    // Nothing to export is a success, and leaving here means that the application is not even
    // started.
    if (!DataSet || !DataSet->Active() || DataSet->IsEmpty())
        return true;
    // The TExportRun lives inside the callback, so positions, controls and the progress window are
    // restored before RunExcelExport saves or asks anything. AllText also serves as FixedTexts,
    // which gives the text export its fixed messages.
    return RunExcelExport(dm, AllText, [&](TExcelCells& cells) {
        TExportRun run(dm, {DataSet});
        run.ShowProgress(GB("查询结果转 Excel 文件进度"), DataSet->RecordCount());
        // The remaining packets are fetched before the walk, and only then is RecordCount the full
        // number of rows for the progress bar.
        if (auto* cds = dynamic_cast<TClientDataSet*>(DataSet))
            dm->FetchAll(cds);
        run.SetMax(DataSet->RecordCount());
        const std::vector<TField*> fields = VisibleFields(DataSet);
        for (std::size_t c = 0; c < fields.size(); ++c)
            cells.Label(1, static_cast<int>(c) + 1, fields[c]->DisplayLabel());
        int row = 1;
        for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) {
            run.StepIt();
            ++row;
            for (std::size_t c = 0; c < fields.size(); ++c)
                cells.Field(row, static_cast<int>(c) + 1, fields[c]);
        }
    }, Owner, Formatted, AllText);
}

} // namespace

bool TdmSingle::ExportToExcel(TDataSet* DataSet, TComponent* Owner, bool Formatted)
{
    return ExportThroughExcel(this, DataSet, Owner, Formatted, false);
}

bool TdmSingle::ExportToExcelText(TDataSet* DataSet, TComponent* Owner, bool)
{
    return ExportThroughExcel(this, DataSet, Owner, false, true);
}

// The last parameter is ignored, since WriteXlsField chooses the cells by field type alone. The
// labels go to row 0 and the records follow from row 1.
bool TdmSingle::ExportToXlsFile(TDataSet* DataSet, TComponent* Owner, bool)
{
    if (!DataSet || !DataSet->Active() || DataSet->IsEmpty())
        return true;
    return RunXlsExport(this, [&](TXLSExport& xls) {
        TExportRun run(this, {DataSet});
        run.ShowProgress(GB("查询结果转 Excel 文件进度"), DataSet->RecordCount());
        if (auto* cds = dynamic_cast<TClientDataSet*>(DataSet))
            FetchAll(cds);
        run.SetMax(DataSet->RecordCount());
        const std::vector<TField*> fields = VisibleFields(DataSet);
        for (std::size_t c = 0; c < fields.size(); ++c)
            xls.WriteData(kXlsTextCell, 0, fields[c]->DisplayLabel(), static_cast<int>(c));
        int row = 0;
        for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) {
            ++row;
            for (std::size_t c = 0; c < fields.size(); ++c)
                WriteXlsField(this, xls, row, static_cast<int>(c), fields[c], Owner);
            run.StepIt();
        }
    });
}

void TdmSingle::GetExportText(
    TDataSet* DataSet, TComponent* Owner, AnsiString& Text, const AnsiString& Value, const AnsiString& FieldName)
{
    Text = Value;
    // An empty value is in every item and stands for none of them.
    if (Value.IsEmpty() || !DataSet)
        return;
    TComponent* form = SingleLink() ? TComponent::Owner() : Owner;
    if (!form)
        return;
    // The form's grids over the data set hold the combo boxes that show the
    // stored codes as the user sees them; a grid's own setting goes before
    // the data set's, as in the grid itself.
    AnsiString type, editor;
    // The search stops at the first grid over DataSet that reports a CustomEdit for the field. A
    // grid with another type does not end it, and the data set's own list is consulted only if no
    // grid answered.
    for (int i = 0; i < form->ComponentCount() && !SameText(type, "CustomEdit"); ++i)
        if (auto* grid = dynamic_cast<TwwDBGrid*>(form->Components(i));
            grid && grid->DataSource() && grid->DataSource()->DataSet() == DataSet)
            type = grid->GetControlType(FieldName, &editor);
    if (!SameText(type, "CustomEdit")) {
        TStrings* lines = wwDataSetControlType(DataSet);
        // A line reads "field;type;editor", for example "KIND;CustomEdit;cboKind". The first line
        // that names the field decides, even when its type is another one.
        for (int i = 0; lines && i < lines->Count(); ++i)
            if (SameText(GetToken(lines->Strings(i), ";", 1), FieldName)) {
                type = GetToken(lines->Strings(i), ";", 2);
                editor = GetToken(lines->Strings(i), ";", 3);
                break;
            }
    }
    if (!SameText(type, "CustomEdit"))
        return;
    auto* combo = dynamic_cast<TwwDBComboBox*>(form->FindComponent(editor));
    if (!combo)
        return;
    // The item whose stored code is the value is what the grid shows; an
    // item that merely contains the value comes after.
    for (int k = 0; k < combo->Items()->Count(); ++k) {
        const AnsiString item = combo->Items()->Strings(k);
        const int tab = item.Pos("\t");
        // Items are "display", a tab, then the stored code, and Pos answers 0 when there is no
        // tab. For an item "Main\tMA" and the value "MA" the tab is at 5, the rest from 6 equals
        // the value and the text becomes "Main".
        if (tab > 0 && item.SubString(tab + 1, item.Length()) == Value) {
            Text = item.SubString(1, tab - 1);
            return;
        }
    }
    // This looser pass runs only when no stored code matched exactly. Done first, it would let an
    // earlier item "Mail\tMAIL" win for the value "MA".
    for (int k = 0; k < combo->Items()->Count(); ++k) {
        const AnsiString item = combo->Items()->Strings(k);
        if (item.Pos(Value) > 0) {
            const int tab = item.Pos("\t");
            Text = tab > 0 ? item.SubString(1, tab - 1) : item;
            return;
        }
    }
}

bool TdmSingle::ExportFileName(AnsiString& Folder, AnsiString& FileName)
{
    TSingleFormLink* form = SingleLink();
    const AnsiString user = Brokers ? Brokers->UserID : AnsiString();
    const AnsiString program = Brokers ? Brokers->ProgramID : AnsiString();
    const AnsiString profile = form ? IncludeTrailingPathDelimiter(form->ProfileFolder()) : AnsiString();
    // The folder is set before the ids are checked, so that the caller's message can name it after
    // a refusal.
    Folder = profile + "c_data\\" + user;
    FileName = "";
    // The ids come from the login and the program; neither may lead the
    // file anywhere but into the user's own export folder.
    if (!detail::IsPlainFileName(user) || Trim(user).IsEmpty() || !detail::IsPlainFileName(program)
        || Trim(program).IsEmpty())
        return false;
    const AnsiString stem = Folder + "\\" + program + "_" + FormatDateTime("yyyymmddhhnnss", Now());
    FileName = stem + ".xls";
    // The name is only found free, not reserved: until the caller has created the file, a second
    // call within the same second answers the same name.
    for (int n = 2; FileExists(FileName); ++n)
        FileName = stem + "_" + AnsiString(std::to_string(n)) + ".xls";
    return true;
}
