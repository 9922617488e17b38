// The master-detail form's body exports: every head row's keys with its
// body rows, with the cells' formats or as the BIFF file without them.

#include "framework/DoubleCF.h"

#include "framework/DoubleCD.h"

void TfrmDouble::miBodyToExcelClick(TObject*)
{
    if (TdmDouble* dm = DoubleModule())
        ExportBodyToExcel(dm, dm->cdsMain, dm->cdsBody1, true, Owner());
}

void TfrmDouble::miBodyToExcel2Click(TObject*)
{
    if (TdmDouble* dm = DoubleModule())
        ExportBodyToXls(dm, dm->cdsMain, dm->cdsBody1, false, Owner());
}
