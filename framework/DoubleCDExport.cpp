// The master-detail module's exports of head keys with body rows.

#include "framework/DoubleCD.h"

#include "framework/SingleCDExport_p.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/Dialogs.h"

#include <string>
#include <vector>

using namespace detail;

namespace {

// Rows a sheet takes after its header.
constexpr int kMaxBodyRows = 65535;

// The head's key fields in field order.
std::vector<TField*> HeadKeyFields(TdmDouble* dm, TDataSet* Head)
{
    std::vector<TField*> keys;
    for (int i = 0; i < Head->FieldCount(); ++i)
        if (TField* f = Head->Fields().Fields(i); TdmBase::FindWholeWord(f->FieldName(), dm->FKeyFields) > 0)
            keys.push_back(f);
    return keys;
}

// Every head row fetched, then the body rows of all of them counted; a
// total over what a sheet takes is said before the export.
int CountBodyRows(TdmDouble* dm, TDataSet* Head, TDataSet* Body)
{
    if (auto* cds = dynamic_cast<TClientDataSet*>(Head))
        dm->FetchAll(cds);
    int total = 0;
    for (Head->First(); !Head->Eof(); Head->Next())
        total += Body->RecordCount();
    if (total > kMaxBodyRows)
        ::MessageDlg(GB("记录数超出") + "65535" + GB("条(共：") + AnsiString(std::to_string(total))
                + GB("条),系统将只输出前") + "65535" + GB("条记录！"),
            mtWarning, {mbOK}, 0);
    return total;
}

// Walks the body rows of every head row, up to a sheet's rows, calling Row
// with the output row's number from 1.
template <typename F>
void EachBodyRow(TDataSet* Head, TDataSet* Body, TExportRun& Run, F Row)
{
    int row = 0;
    for (Head->First(); !Head->Eof() && row < kMaxBodyRows; Head->Next())
        for (Body->First(); !Body->Eof() && row < kMaxBodyRows; Body->Next()) {
            Row(++row);
            Run.StepIt();
        }
}

} // namespace

bool ExportBodyToExcel(TdmDouble* dm, TDataSet* Head, TDataSet* Body, bool WithFormat, TComponent* Owner)
{
    if (!dm || !Head || !Body || !Head->Active() || Head->IsEmpty() || !Body->Active())
        return true;
    return RunExcelExport(dm, false, [&](TExcelCells& cells) {
        TExportRun run(dm, {Head, Body});
        const int total = CountBodyRows(dm, Head, Body);
        run.ShowProgress(GB("查询结果转 Excel 文件进度"), std::min(total, kMaxBodyRows));
        const std::vector<TField*> keys = HeadKeyFields(dm, Head);
        const std::vector<TField*> fields = VisibleFields(Body);
        int col = 0;
        for (TField* f : keys)
            cells.Label(1, ++col, f->DisplayLabel());
        for (TField* f : fields)
            cells.Label(1, ++col, f->DisplayLabel());
        EachBodyRow(Head, Body, run, [&](int row) {
            int c = 0;
            for (TField* f : keys)
                cells.Field(row + 1, ++c, f);
            for (TField* f : fields)
                cells.Field(row + 1, ++c, f);
        });
    }, Owner, WithFormat, false);
}

bool ExportBodyToXls(TdmDouble* dm, TDataSet* Head, TDataSet* Body, bool, TComponent* Owner)
{
    if (!dm || !Head || !Body || !Head->Active() || Head->IsEmpty() || !Body->Active())
        return true;
    return RunXlsExport(dm, [&](TXLSExport& xls) {
        TExportRun run(dm, {Head, Body});
        const int total = CountBodyRows(dm, Head, Body);
        run.ShowProgress(GB("查询结果转 Excel 文件进度"), std::min(total, kMaxBodyRows));
        const std::vector<TField*> keys = HeadKeyFields(dm, Head);
        const std::vector<TField*> fields = VisibleFields(Body);
        int col = 0;
        for (TField* f : keys)
            xls.WriteData(kXlsTextCell, 0, f->DisplayLabel(), col++);
        for (TField* f : fields)
            xls.WriteData(kXlsTextCell, 0, f->DisplayLabel(), col++);
        EachBodyRow(Head, Body, run, [&](int row) {
            int c = 0;
            for (TField* f : keys)
                xls.WriteData(kXlsTextCell, row, f->DisplayText(), c++);
            for (TField* f : fields) {
                // A number whose text is empty is an empty text cell.
                if ((IsIntegerField(f) || f->DataType() == ftFloat) && f->Text().IsEmpty())
                    xls.WriteData(kXlsTextCell, row, "", c++);
                else
                    WriteXlsField(dm, xls, row, c++, f, Owner);
            }
        });
    });
}
