// The inspection form's part in the framework's copy command.

#include "inspection/KWAT27CF.h"

#include "platform/db/DB.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"

void TfrmKWAT27::CopyDocument()
{
    TScopeExit generateAgain([this] { GenerateOnEnter = true; });
    TfrmDouble::CopyDocument();
}

void TfrmKWAT27::AfterCopyBodyLine()
{
    // The copied rows are the new document's items: a row's post puts the
    // focus on the body grid, and entering it must neither filter the rows
    // under the post nor generate items in their place. The command
    // refresh of starting the new document turned generation on again, so
    // it goes off here, just before the post, until the copy ends.
    GenerateOnEnter = false;
}

void TfrmKWAT27::GetBodyCopyValue(TField* Field, Variant& Value)
{
    inherited::GetBodyCopyValue(Field, Value);
    // The item code is in the body's key because a document holds each item
    // once; it is the row's own value, not one the new head gives, so the
    // copied item keeps it. The other key fields come from the new head.
    if (SameText(Field->FieldName(), "TB004"))
        Value = Field->Value();
}
