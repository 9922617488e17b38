// New records' user-defined fields: the values of the definitions without
// inputs (head) or of all body definitions (body rows), from the server.

#include "framework/SingleCD.h"

#include "framework/libUDF.h"

#include "host/Brokers.h"
#include "host/LibVCLs.h"

#include "platform/rtl/SysUtils.h"

void TdmSingle::AssignUDFValues(TDataSet* DataSet, TUDFFields* UDFFields)
{
    TSingleFormLink* form = SingleLink();
    if (!DataSet || !UDFFields || !form)
        return;
    bool reported = false;
    for (int i = 0; i < UDFFields->Count(); ++i) {
        TUDFField* udf = UDFFields->Items(i);
        TField* target = DataSet->FindField(udf->FieldName);
        if (!target)
            continue;
        try {
            AnsiString value;
            form->GetUDFValue(udf, nullptr, value);
            SetFieldText(target, value);
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception&) {
            if (!reported)
                form->ReportUDFError(udf->FieldName, DataSet);
            reported = true;
        }
    }
}
