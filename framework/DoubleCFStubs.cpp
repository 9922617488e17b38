// Thin first versions of the master-detail form's operations; each moves to
// its own unit file as it is built.
#include "framework/DoubleCF.h"

// Answers the form's calls in one of three ways: a fixed result, an empty body, or a hand-over to
// another method. The confirm menu handlers lead to ChangeConfirmState or BatchConfirm,
// ExecuteConfirm leads to RunConfirmTxn, and a large group of overrides passes its arguments on to
// the TfrmSingle version. Nothing here stores state in the form itself. Where a fixed result is
// returned, reference parameters keep the value the caller gave them.
bool TfrmDouble::IsConfirmedOrVoid() { return false; }
bool TfrmDouble::IsSignOffLocked() { return false; }
bool TfrmDouble::IsAfterClosingDate() { return true; }
void TfrmDouble::ShowConfirmState() {}
void TfrmDouble::ApplyMappedFieldsToBody() {}
void TfrmDouble::BindKeyDisplay() {}
// The braces build an empty AnsiString, so the caller gets a condition without text;
// BuildRefreshCondition does the same.
AnsiString TfrmDouble::BuildHeadKeyCondition(const AnsiString&) { return {}; }
AnsiString TfrmDouble::BuildRefreshCondition() { return {}; }
bool TfrmDouble::ChangeConfirmState(std::uint8_t, bool) { return false; }
// Adds no step of its own: Result goes on by reference, so what RunConfirmTxn writes there lands
// directly in the caller's variable, and its return value is the outcome.
bool TfrmDouble::ExecuteConfirm(const Variant& Params, Variant& Result, bool AskDate)
{
    return RunConfirmTxn(Params, Result, AskDate);
}
bool TfrmDouble::RunConfirmTxn(const Variant&, Variant&, bool) { return false; }
bool TfrmDouble::BuildTxnParams(std::uint8_t, bool, Variant&, Variant&) { return false; }
// True comes back with the Variant untouched, so a caller reading it afterwards sees its own
// earlier value.
bool TfrmDouble::GetTxnManagerInfo(Variant&) { return true; }
// Overwrites the text passed in, whatever it held before.
void TfrmDouble::GetTxnServerName(AnsiString& Name) { Name = "Durevar.TxnManager"; }
// ID goes by reference straight into GetProgramID, so the transaction carries the same program id
// as that method supplies.
void TfrmDouble::GetTxnProgramId(AnsiString& ID) { GetProgramID(ID); }
bool TfrmDouble::CheckConfirmDate(const AnsiString&) { return true; }
bool TfrmDouble::BeforeConfirm(std::uint8_t) { return true; }
void TfrmDouble::AfterConfirmDone(std::uint8_t, const Variant&, const Variant&) {}
void TfrmDouble::AfterConfirmFailed(std::uint8_t, const Variant&, const Variant&) {}
void TfrmDouble::ShowTxnResult(const Variant&, bool) {}
bool TfrmDouble::ChangeConfirmStateQuiet(std::uint8_t, std::int16_t&, bool, bool) { return false; }
void TfrmDouble::BatchConfirm(std::uint8_t) {}
std::int16_t TfrmDouble::GetTxnAnswer(const Variant&, bool) { return 0; }
void TfrmDouble::CopyDocument() {}
bool TfrmDouble::ExecuteCopyDialog(TComponent*, TDataSet*, TDataSource*, const AnsiString&, Variant&, Variant&,
    Variant&, bool)
{
    return false;
}
bool TfrmDouble::LoadCopySource(TForm*, const Variant&, Variant&, Variant&, Variant&) { return false; }
void TfrmDouble::GetHeadCopyValue(TField*, Variant&) {}
void TfrmDouble::GetBodyCopyValue(TField*, Variant&) {}
bool TfrmDouble::BuildPrintParams(Variant&, Variant&) { return true; }
void TfrmDouble::PlaceConfirmImage() {}
void TfrmDouble::ShowKeyInStatus() {}
void TfrmDouble::ShowRecordCounters() {}
void TfrmDouble::InheritFromLastLine() {}
// The TfrmSingle:: qualifier is essential here and in the overrides below: without it the name
// would resolve to this same method and the call would recurse without end. Key is a reference, so
// a change made by the base reaches the caller.
void TfrmDouble::F2KeyDown(WORD& Key, TWinControl* Control) { TfrmSingle::F2KeyDown(Key, Control); }
void TfrmDouble::SetupForm() { TfrmSingle::SetupForm(); }
void TfrmDouble::ConnectData() { TfrmSingle::ConnectData(); }
void TfrmDouble::InitSettings() { TfrmSingle::InitSettings(); }
void TfrmDouble::ApplyUserSettings() { TfrmSingle::ApplyUserSettings(); }
void TfrmDouble::UpdateCommands() { TfrmSingle::UpdateCommands(); }
bool TfrmDouble::DoAdd(bool ClearCarry) { return TfrmSingle::DoAdd(ClearCarry); }
bool TfrmDouble::DoEdit() { return TfrmSingle::DoEdit(); }
bool TfrmDouble::DoDelete(bool Confirm) { return TfrmSingle::DoDelete(Confirm); }
bool TfrmDouble::DoQuery() { return TfrmSingle::DoQuery(); }
bool TfrmDouble::DoPrint() { return TfrmSingle::DoPrint(); }
bool TfrmDouble::DoSave() { return TfrmSingle::DoSave(); }
bool TfrmDouble::DoCancel(bool Confirm) { return TfrmSingle::DoCancel(Confirm); }
void TfrmDouble::RefreshData() { TfrmSingle::RefreshData(); }
bool TfrmDouble::CheckRequired(TDataSet* DataSet) { return TfrmSingle::CheckRequired(DataSet); }
void TfrmDouble::ShowFormState(std::uint8_t State) { TfrmSingle::ShowFormState(State); }
void TfrmDouble::pgHeadChange(TObject* Sender) { TfrmSingle::pgHeadChange(Sender); }
// The pointer is returned exactly as the base found it, without a check here, so a null result
// passes through to the caller.
TField* TfrmDouble::GetTableField(const AnsiString& TableName, const AnsiString& FieldName)
{
    return TfrmSingle::GetTableField(TableName, FieldName);
}
void TfrmDouble::UpdateBatchCommands() { TfrmSingle::UpdateBatchCommands(); }
void TfrmDouble::AfterQBESetup() { TfrmSingle::AfterQBESetup(); }
bool TfrmDouble::SetCondition(TClientDataSet* DataSet, const AnsiString& Where, const AnsiString& Order)
{
    return TfrmSingle::SetCondition(DataSet, Where, Order);
}
void TfrmDouble::FormShow(TObject* Sender) { TfrmSingle::FormShow(Sender); }
void TfrmDouble::FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift) { TfrmSingle::FormKeyDown(Sender, Key, Shift); }
void TfrmDouble::FormKeyPress(TObject* Sender, char& Key) { TfrmSingle::FormKeyPress(Sender, Key); }
// The confirm click sends 3 with true and the click that takes it back sends 2 with false. The
// batch handlers use the same two numbers, so a change to one pair must be made in the other. The
// bool result is dropped, so the handler does not react to a refusal.
void TfrmDouble::miConfirmClick(TObject*) { ChangeConfirmState(3, true); }
void TfrmDouble::miUnConfirmClick(TObject*) { ChangeConfirmState(2, false); }
void TfrmDouble::miInvalidClick(TObject*) {}
void TfrmDouble::mnuCopyClick(TObject*) { CopyDocument(); }
// Calls the form's own RefreshData rather than the base version, so a step added to the override
// also applies to this button.
void TfrmDouble::btnReFreshClick(TObject*) { RefreshData(); }
void TfrmDouble::btnAttachClick(TObject*) {}
void TfrmDouble::miBodyToExcelClick(TObject*) {}
void TfrmDouble::miBodyToExcel2Click(TObject*) {}
// Unlike the single-document path, the batch call carries just the number, without a separate
// bool.
void TfrmDouble::miBBConfirmClick(TObject*) { BatchConfirm(3); }
void TfrmDouble::miBBCancelConfirmClick(TObject*) { BatchConfirm(2); }
// Shares the existing select-all handler and keeps the original Sender, so that handler sees this
// menu item as the source.
void TfrmDouble::miBBSelectAllClick(TObject* Sender) { miSelectAllClick(Sender); }
void TfrmDouble::gdBody1Enter(TObject*) {}
void TfrmDouble::gdBody1Exit(TObject*) {}
void TfrmDouble::gdBody1KeyDown(TObject*, WORD&, TShiftState) {}
void TfrmDouble::gdBody1TitleButtonClick(TObject*, const AnsiString&) {}
void TfrmDouble::gdBody1CalcTitleImage(TObject*, TField*, TwwTitleImageAttributes&) {}
void TfrmDouble::gdBody1CalcTitleAttributes(TObject*, const AnsiString&, TFont*, TBrush*, TAlignment&) {}
void TfrmDouble::gdBody1CalcCellColors(TObject*, TField*, TGridDrawState, bool, TFont*, TBrush*) {}
void TfrmDouble::gdHeadDblClick(TObject* Sender) { TfrmSingle::gdHeadDblClick(Sender); }
void TfrmDouble::pgHeadResize(TObject*) {}
void TfrmDouble::pnlHeadResize(TObject*) {}
void TfrmDouble::cdsMainAfterScroll(TDataSet*) {}
void TfrmDouble::cdsBody1AfterScroll(TDataSet*) {}
void TfrmDouble::dsBody1DataChange(TObject*, TField*) {}
void TfrmDouble::cdsBody1ReconcileError(TClientDataSet*, EReconcileError&, TUpdateKind, TReconcileAction&) {}
bool TfrmDouble::DocumentMayChange() { return true; }
void TfrmDouble::ShowBodyPage() {}
void TfrmDouble::ReadHeadBy(const AnsiString&) {}
void TfrmDouble::EnableConfirmCommand(TToolButton*, TMenuItem*, TMenuItem*, bool, int) {}
