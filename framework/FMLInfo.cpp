#include "framework/FMLInfo.h"

#include "framework/BaseCF.h"
#include "framework/KnlBase.h"

#include "host/LibStrs.h"

#include "platform/rtl/Files.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/core/Dialogs.h"
#include "platform/ui/core/Screen.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/core/StdDlgs.h"
#include "platform/ui/grids/Grids.h"
#include "platform/ui/stdctrls/Buttons.h"

#include <cmath>
#include <fstream>

namespace {

const char* const kTitles[11] = {"序号", "关号", "支号", "流程角色", "要求时间", "签核时间", "签核状态", "收件者编号",
    "收件者", "签核者编号", "签核者"};
const int kWidths[11] = {37, 37, 37, 69, 69, 69, 69, 85, 53, 85, 53};

} // namespace

void TfrmMLInfo::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetName("frmMLInfo");
    SetCaption(GB("签核状况"));
    SetBorderStyle(bsSingle);
    SetPosition(poScreenCenter);
    SetClientWidth(588);
    SetClientHeight(269);

    PopupMenu1 = New<TPopupMenu>(this);
    PopupMenu1->SetName("PopupMenu1");
    N1 = New<TMenuItem>(this);
    N1->SetName("N1");
    N1->SetCaption(GB("存成文字档"));
    N1->OnClick = MakeEvent(this, &TfrmMLInfo::N1Click);
    PopupMenu1->Items()->Add(N1);

    StringGrid1 = New<TStringGrid>(this);
    StringGrid1->SetName("StringGrid1");
    StringGrid1->SetParent(this);
    StringGrid1->SetBounds(0, 0, 588, 229);
    StringGrid1->SetColCount(11);
    StringGrid1->SetRowCount(2);
    StringGrid1->SetFixedCols(1);
    StringGrid1->SetFixedRows(1);
    StringGrid1->SetDefaultRowHeight(20);
    StringGrid1->SetOptions(StringGrid1->Options() + TGridOptions{goRowSelect, goRowSizing, goColSizing});
    StringGrid1->SetPopupMenu(PopupMenu1);
    for (int c = 0; c < 11; ++c) {
        StringGrid1->SetCells(c, 0, GB(kTitles[c]));
        StringGrid1->SetColWidths(c, kWidths[c]);
    }

    btnOK = New<TBitBtn>(this);
    btnOK->SetName("btnOK");
    btnOK->SetParent(this);
    btnOK->SetBounds(256, 238, 75, 25);
    btnOK->SetCaption(GB("确定"));
    btnOK->OnClick = MakeEvent(this, &TfrmMLInfo::btnOKClick);

    SaveDialog1 = New<TSaveDialog>(this);
    SaveDialog1->SetName("SaveDialog1");
    SaveDialog1->SetDefaultExt("txt");
    SaveDialog1->SetFilter(GB("文本文件(*.txt)|*.txt"));
    SaveDialog1->SetOptions(SaveDialog1->Options() + TOpenOptions{ofOverwritePrompt});
}

void TfrmMLInfo::SetRows(const std::vector<TSignOffStatusRow>& Rows)
{
    int n = 0;
    for (const TSignOffStatusRow& row : Rows) {
        bool empty = true;
        for (const AnsiString& v : row)
            empty = empty && v.IsEmpty();
        if (empty)
            continue;
        ++n;
        StringGrid1->SetRowCount(n + 1);
        StringGrid1->SetCells(0, n, IntToStr(n));
        for (int c = 0; c < 10; ++c)
            StringGrid1->SetCells(c + 1, n, row[static_cast<std::size_t>(c)]);
    }
    for (int c = 0; c < 11; ++c)
        for (int r = 0; r < StringGrid1->RowCount(); ++r) {
            const int wanted = 8 * StringGrid1->Cells(c, r).Length() + 5;
            if (wanted > StringGrid1->ColWidths(c))
                StringGrid1->SetColWidths(c, wanted);
        }
    int width = 0;
    for (int c = 0; c < 11; ++c)
        width += StringGrid1->ColWidths(c) + 1;
    const int height = std::min(StringGrid1->RowHeights(0) * StringGrid1->RowCount() + 30, Screen->Height() - 170);
    StringGrid1->SetWidth(width + 4);
    StringGrid1->SetHeight(height);
    SetClientHeight(height + 70);
    SetClientWidth(StringGrid1->Width() + 10);
    btnOK->SetTop(height + 10);
    btnOK->SetLeft((ClientWidth() - btnOK->Width()) / 2);
}

AnsiString TfrmMLInfo::GridText() const
{
    std::string out;
    for (int r = 0; r < StringGrid1->RowCount(); ++r) {
        std::string line;
        for (int c = 0; c < StringGrid1->ColCount(); ++c) {
            const int width = static_cast<int>(std::lround((StringGrid1->ColWidths(c) - 5) / 8.0)) + 5;
            std::string cell = StringGrid1->Cells(c, r).str();
            if (static_cast<int>(cell.size()) < width)
                cell.append(static_cast<std::size_t>(width) - cell.size(), ' ');
            line += cell;
        }
        out += line + "\r\n";
    }
    return AnsiString(out);
}

bool TfrmMLInfo::SaveGridText(const AnsiString& FileName) const
{
    std::ofstream file(LocalPath(FileName), std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    const AnsiString text = GridText();
    file.write(text.c_str(), static_cast<std::streamsize>(text.Length()));
    file.close();
    return !file.fail();
}

void TfrmMLInfo::btnOKClick(TObject*) { Close(); }

void TfrmMLInfo::N1Click(TObject*)
{
    if (!SaveDialog1->Execute())
        return;
    const AnsiString name = SaveDialog1->FileName();
    if (!SaveGridText(name)) {
        Application->MessageBox(VarToStr(QvConverter->ToUI(GB("文档保存失败 !"))), "Information", MB_OK | MB_ICONERROR);
        return;
    }
    // Only the text file just written is handed to the shell: a name of
    // another kind ("x.bat") would run the workflow's data as a program.
    if (SameText(ExtractFileExt(name), ".txt"))
        ShellOpenDocument(name);
}
