// The single-table module's spreadsheet exports.

#include "framework/SingleCDExport_p.h"

#include "framework/BaseCF.h"
#include "framework/KnlBase.h"
#include "framework/OleExcel.h"
#include "framework/ShowStatusCF.h"
#include "framework/SingleCF.h"

#include "host/Brokers.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/comctrls/Gauges.h"
#include "platform/ui/core/Dialogs.h"
#include "platform/ui/gridkit/wwdbcomb.h"
#include "platform/ui/gridkit/wwdbgrid.h"

#include <charconv>

namespace detail {

AnsiString ExportLangText(TdmSingle* Module, const char* Id, const char* Default, bool Convert)
{
    AnsiString text = GB(Default);
    if (TfrmSingle* form = Module->SingleForm())
        form->GetLangMsg("TdmSingle", Id, GB(Default), Convert, text);
    return text;
}

AnsiString ExportFixedText(TdmSingle* Module, const AnsiString& Text)
{
    TfrmSingle* form = Module->SingleForm();
    return form ? VarToStr(form->ToUI(Text)) : Text;
}

bool MakeExportFolder(const AnsiString& Folder)
{
    return DirectoryExists(Folder) || ForceDirectories(Folder);
}

AnsiString InvariantFloatText(double Value)
{
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, Value);
    return AnsiString(std::string(buffer, r.ptr));
}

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

// What a cell of a field of the typed export holds.
struct TTypedWriter {
    TdmSingle* Module;
    TOLEExcel* Excel;
    TDataSet* DataSet;
    TComponent* Owner;
    bool Formatted;
    bool AllText;

    void Write(int Row, int Col, TField* f)
    {
        const TFieldType t = f->DataType();
        AnsiString text;
        if (t == ftString || t == ftWideString) {
            Module->GetExportText(DataSet, Owner, text, f->DisplayText(), f->FieldName());
            Excel->PutStr(Row, Col, text, true, nullptr);
        } else if (t == ftBoolean) {
            Excel->PutStr(Row, Col, f->AsBoolean() ? "Y" : "N", true, nullptr);
        } else if (AllText && (IsIntegerField(f) || IsFloatField(f) || t == ftFixedChar)) {
            Excel->PutStr(Row, Col, f->DisplayText(), true, nullptr);
        } else if (IsIntegerField(f)) {
            // A missing number is no zero: its cell stays empty.
            if (f->IsNull())
                return;
            Excel->SetDecimals(0);
            Excel->PutInt(Row, Col, true, f->AsInteger());
        } else if (IsFloatField(f)) {
            if (IsPercentField(f)) {
                Excel->PutStr(Row, Col, f->DisplayText(), true, nullptr);
            } else if (!Formatted) {
                Excel->PutStr(Row, Col, f->Text(), true, nullptr);
            } else if (!f->IsNull()) {
                const int digits = Module->GetGroupDigits(f->FieldName(), 7);
                if (digits < 0) {
                    Excel->PutFloat(Row, Col, nullptr, false, f->AsFloat());
                } else {
                    Excel->SetDecimals(static_cast<std::uint16_t>(digits));
                    Excel->PutFloat(Row, Col, nullptr, true, f->AsFloat());
                }
            }
        } else if (t == ftFixedChar) {
            Excel->PutStr(Row, Col, f->DisplayText(), true, nullptr);
        }
    }
};

// The two exports through the spreadsheet application. The texts differ:
// the typed export takes them from the language file, the text export has
// them fixed.
bool ExportThroughExcel(TdmSingle* dm, TDataSet* DataSet, TComponent* Owner, bool Formatted, bool AllText)
{
    if (!DataSet || !DataSet->Active() || DataSet->IsEmpty())
        return true;
    TOLEExcel* excel = dm->OLEExcel1;
    AnsiString program = dm->Brokers ? dm->Brokers->ProgramID : AnsiString();
    try {
        excel->SetConnected(true);
        excel->SetVisible(false);
        excel->NewWorkbook();
        excel->SetSheetName(program);
    } catch (const Exception&) {
        excel->SetConnected(false);
        Warn(AllText ? ExportFixedText(dm, GB("创建新的 EXCEL 文件"))
                     : ExportLangText(dm, "sFailedCreateExcell", "创建新的 EXCEL 文件"));
        return false;
    }

    int failedCells = 0;
    try {
        TExportRun run(dm, {DataSet});
        run.ShowProgress(GB("查询结果转 Excel 文件进度"), DataSet->RecordCount());
        if (auto* cds = dynamic_cast<TClientDataSet*>(DataSet))
            dm->FetchAll(cds);
        run.SetMax(DataSet->RecordCount());
        const std::vector<TField*> fields = VisibleFields(DataSet);
        for (std::size_t c = 0; c < fields.size(); ++c)
            excel->PutStr(1, static_cast<int>(c) + 1, fields[c]->DisplayLabel(), true, nullptr);
        TTypedWriter writer{dm, excel, DataSet, Owner, Formatted, AllText};
        int row = 1;
        for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) {
            run.StepIt();
            ++row;
            for (std::size_t c = 0; c < fields.size(); ++c) {
                const int col = static_cast<int>(c) + 1;
                try {
                    writer.Write(row, col, fields[c]);
                } catch (const EOleException&) {
                    // The cell says so and the export goes on; a mark that
                    // cannot be made either ends the export below.
                    ++failedCells;
                    excel->Cell(row, col).OlePropertyGet("Font").OlePropertySet("ColorIndex", 3);
                    excel->Sheet.OlePropertySet("Cells", row, col, "Error!");
                }
            }
        }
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
    if (!named || !MakeExportFolder(folder)) {
        excel->SetConnected(false);
        Warn(AllText ? FixedFolderError(dm, folder)
                     : Format(ExportLangText(dm, "sCreateDirError", "创建目录%s失败!"), {folder}));
        return false;
    }
    try {
        excel->SaveAs(file);
    } catch (const Exception&) {
        excel->SetConnected(false);
        Warn(AllText ? ExportFixedText(dm, GB("保存为---->  ") + file + GB(" 失败!"))
                     : Format(ExportLangText(dm, "sSaveAsError", "保存为----> %s 失败!"), {file}));
        return false;
    }
    if (failedCells > 0)
        Warn(ExportFixedText(dm, Format(GB("有 %d 个储存格写入失败, 已标示为 Error!"), {failedCells})));
    const AnsiString question = AllText
        ? FixedOpenQuestion(dm, file)
        : Format(ExportLangText(dm, "sOpenDoc", "转出文档: \r%s\r\r是否打开文档?"), {file});
    if (AskOpen(question))
        excel->SetVisible(true);
    else
        excel->SetConnected(false);
    return failedCells == 0;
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

bool TdmSingle::ExportToXlsFile(TDataSet* DataSet, TComponent* Owner, bool)
{
    if (!DataSet || !DataSet->Active() || DataSet->IsEmpty())
        return true;
    AnsiString folder, file;
    const bool named = ExportFileName(folder, file);
    if (!named || !MakeExportFolder(folder)) {
        Warn(FixedFolderError(this, folder));
        return false;
    }
    TOwned<TXLSExport> xls;
    try {
        xls = MakeOwned<TXLSExport>(file);
        xls->CreateStream(file);
    } catch (const Exception&) {
        ShowMessage("create file: " + file + "  failed!");
        return false;
    }
    try {
        {
            TExportRun run(this, {DataSet});
            run.ShowProgress(GB("查询结果转 Excel 文件进度"), DataSet->RecordCount());
            if (auto* cds = dynamic_cast<TClientDataSet*>(DataSet))
                FetchAll(cds);
            run.SetMax(DataSet->RecordCount());
            const std::vector<TField*> fields = VisibleFields(DataSet);
            for (std::size_t c = 0; c < fields.size(); ++c)
                xls->WriteData(kXlsTextCell, 0, fields[c]->DisplayLabel(), static_cast<int>(c));
            int row = 0;
            for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) {
                ++row;
                for (std::size_t c = 0; c < fields.size(); ++c) {
                    TField* f = fields[c];
                    const int col = static_cast<int>(c);
                    if (IsIntegerField(f) || f->DataType() == ftFloat) {
                        // Written the C locale's way, so the file means the
                        // same wherever it is read; a missing number stays
                        // an empty cell.
                        xls->WriteData(kXlsNumberCell, row, f->IsNull() ? AnsiString() : InvariantFloatText(f->AsFloat()), col);
                    } else if (f->DataType() == ftBoolean) {
                        xls->WriteData(kXlsTextCell, row, f->AsBoolean() ? "Y" : "N", col);
                    } else {
                        AnsiString text;
                        GetExportText(DataSet, Owner, text, f->DisplayText(), f->FieldName());
                        xls->WriteData(kXlsTextCell, row, text, col);
                    }
                }
                run.StepIt();
            }
        }
        xls->StorePage();
        xls->CloseStream();
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        // The filter leaves no file behind when it is freed unclosed.
        ::MessageDlg(e.Message(), mtError, {mbOK}, 0);
        return false;
    }
    xls.reset();
    if (AskOpen(FixedOpenQuestion(this, file)))
        ShellOpenDocument(file);
    return true;
}

void TdmSingle::GetExportText(
    TDataSet* DataSet, TComponent* Owner, AnsiString& Text, const AnsiString& Value, const AnsiString& FieldName)
{
    Text = Value;
    TStrings* types = wwDataSetControlType(DataSet);
    TComponent* form = SingleForm() ? static_cast<TComponent*>(SingleForm()) : Owner;
    if (!types || !form)
        return;
    for (int i = 0; i < types->Count(); ++i) {
        // "FIELD;CustomEdit;component name"
        const AnsiString line = types->Strings(i);
        std::vector<AnsiString> parts;
        for (AnsiString rest = line;;) {
            const int p = rest.Pos(";");
            parts.push_back(p > 0 ? rest.SubString(1, p - 1) : rest);
            if (p == 0)
                break;
            rest = rest.SubString(p + 1, rest.Length() - p);
        }
        if (parts.size() < 3 || !SameText(parts[0], FieldName) || !SameText(parts[1], "CustomEdit"))
            continue;
        auto* combo = dynamic_cast<TwwDBComboBox*>(form->FindComponent(parts[2]));
        if (!combo)
            return;
        for (int k = 0; k < combo->Items()->Count(); ++k) {
            const AnsiString item = combo->Items()->Strings(k);
            if (item.Pos(Value) > 0) {
                const int tab = item.Pos("\t");
                Text = tab > 0 ? item.SubString(1, tab - 1) : item;
                return;
            }
        }
        return;
    }
}

bool TdmSingle::ExportFileName(AnsiString& Folder, AnsiString& FileName)
{
    TfrmSingle* form = SingleForm();
    const AnsiString user = Brokers ? Brokers->UserID : AnsiString();
    const AnsiString program = Brokers ? Brokers->ProgramID : AnsiString();
    const AnsiString profile = form ? IncludeTrailingPathDelimiter(form->ProfilePath) : AnsiString();
    Folder = profile + "c_data\\" + user;
    FileName = "";
    // The ids come from the login and the program; neither may lead the
    // file anywhere but into the user's own export folder.
    if (!detail::IsPlainFileName(user) || Trim(user).IsEmpty() || !detail::IsPlainFileName(program)
        || Trim(program).IsEmpty())
        return false;
    const AnsiString stem = Folder + "\\" + program + "_" + FormatDateTime("yyyymmddhhnnss", Now());
    FileName = stem + ".xls";
    for (int n = 2; FileExists(FileName); ++n)
        FileName = stem + "_" + AnsiString(std::to_string(n)) + ".xls";
    return true;
}
