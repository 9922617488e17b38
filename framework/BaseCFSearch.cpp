// The document form's search: the find dialog over the grid that has the
// focus, walking the rows fetched so far.

#include "framework/BaseCF.h"

#include "framework/BaseCD.h"

#include "controls/QvSearch.h"

#include "host/Brokers.h"

#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/gridkit/wwdbgrid.h"

namespace {

// Being local to the function, the runner is constructed on first use, so another unit may set it
// during its own static initialisation.
TFindDialogRunner& FindDialogRunner()
{
    static TFindDialogRunner runner;
    return runner;
}

} // namespace

// Replaces any earlier runner. Setting an empty function brings back the form's own dialog in
// RunFindDialog.
void SetFindDialogRunner(TFindDialogRunner runner) { FindDialogRunner() = std::move(runner); }

void TfrmBase::mnSearchClick(TObject*)
{
    // When the focus is not in a grid, the grid searched last is used again; if there has been
    // none, the command does nothing.
    if (TwwDBGrid* grid = ActiveGrid())
        SearchGrid = grid;
    if (!SearchGrid)
        return;
    // The search walks the fetched rows only; fetching while it moves would
    // bring in packets the user did not ask for.
    TdmBase* dm = BaseModule();
    // The old value is remembered rather than assumed to be true, since fetching may already have
    // been switched off.
    const bool autoFetch = dm ? dm->FAutoFetch : true;
    if (dm)
        dm->FAutoFetch = false;
    // Runs on every way out, including an exception from the dialog, so the form is not left with
    // fetching switched off.
    TScopeExit back([&] {
        if (dm)
            dm->FAutoFetch = autoFetch;
    });
    RunFindDialog(SearchGrid);
}

// A runner that is set takes over completely; only without one is qvSearchDialog1 used, which
// BuildSearchDialog must have made by then.
void TfrmBase::RunFindDialog(TwwDBGrid* Grid)
{
    if (FindDialogRunner()) {
        FindDialogRunner()(this, Grid);
        return;
    }
    qvSearchDialog1->SetSearchGrid(Grid);
    qvSearchDialog1->Execute();
}

// The texts object is made first because the dialog is linked to it further down. Both are owned
// by the form, which frees them.
void TfrmBase::BuildSearchDialog()
{
    QvUserIntl1 = New<TQvUserIntl>(this);
    QvUserIntl1->SetName("QvUserIntl1");
    QvUserIntl1->DialogFont()->SetName(GB("宋体"));
    // A negative height gives the size of the characters themselves, without the internal leading
    // of the font.
    QvUserIntl1->DialogFont()->SetHeight(-13);
    TQvUserMessages* messages = QvUserIntl1->UserMessages();
    messages->SetSearchedTextBlank(GB("查找的值不可为空。"));
    messages->SetSearchedTextNotFound(GB("\"%s\"没有找到"));
    TQvUserDialogInfo* info = QvUserIntl1->UserDialogInfo();
    info->SetBtnClose(GB("关闭(&O)"));
    info->SetBtnNext(GB("下一个(&N)"));
    info->SetChkCaseSentitive(GB("区分大小写(&C)"));
    info->SetChkWholeWords(GB("全字匹配(&W)"));
    info->SetGrpDirection(GB("方向"));
    info->SetGrpFields(GB("字段(&S)"));
    info->SetGrpOptions(GB("选项"));
    info->SetGrpOrigin(GB("区域"));
    info->SetLblSearchText(GB("查找的值(&T)"));
    info->SetRbBackward(GB("向上(&B)"));
    info->SetRbForward(GB("向下(&D)"));
    info->SetRbFromCursor(GB("从当前位置查找(&F)"));
    info->SetRbFromBeginning(GB("从头开始查找(&E)"));

    qvSearchDialog1 = New<TqvSearchDialog>(this);
    qvSearchDialog1->SetName("qvSearchDialog1");
    qvSearchDialog1->SetCaption(GB("快速定位"));
    qvSearchDialog1->SetCaseSensitive(false);
    qvSearchDialog1->SetDirection(sdForward);
    // A blank text and a failed search are reported by the form's BeforeSearch and AfterSearch
    // handlers, through the host's message box.
    qvSearchDialog1->SetShowMessages(false);
    qvSearchDialog1->SetSortFields(sfSortByFieldName);
    qvSearchDialog1->SetOrigin(soFromCursor);
    qvSearchDialog1->SetWholeWordsOnly(false);
    qvSearchDialog1->SetUserIntl(QvUserIntl1);
    // The dialog's events reach the form's handlers with what they read.
    qvSearchDialog1->OnInitDialog = MakeEvent<void(TfrmSearchDlg*)>([this](TfrmSearchDlg* dialog) { qvSearchDialog1InitDialog(dialog); });
    // This event has no parameter for refusing the search, so the handler's flag is turned into
    // Abort(), whose silent exception ends the search without a further message.
    qvSearchDialog1->BeforeSearch = MakeEvent<void(TfrmSearchDlg*)>([this](TfrmSearchDlg* dialog) {
        bool abort = false;
        qvSearchDialog1BeforeSearch(dialog->SearchedText(), abort);
        if (abort)
            Abort();
    });
    qvSearchDialog1->AfterSearch = MakeEvent<void(TfrmSearchDlg*, bool&)>([this](TfrmSearchDlg* dialog, bool& found) {
        qvSearchDialog1AfterSearch(dialog->SearchedText(), found);
    });
    qvSearchDialog1->OnSelectField = MakeEvent<void(TfrmSearchDlg*, const AnsiString&, const AnsiString&)>([this](TfrmSearchDlg*, const AnsiString& fieldName, const AnsiString&) {
        // The data set is read from the grid when the event fires, since SearchGrid can change
        // between searches. Without a grid or data source null is passed, which the handler
        // ignores.
        qvSearchDialog1SelectField(SearchGrid && SearchGrid->DataSource() ? SearchGrid->DataSource()->DataSet() : nullptr,
            fieldName);
    });
}

// Gives the dialog the form's look and language, then preselects the field of the grid's current
// column.
void TfrmBase::qvSearchDialog1InitDialog(TCustomForm* Dialog)
{
    if (!Dialog)
        return;
    Dialog->Font()->Assign(ToolBar1->Font());
    Dialog->SetCaption(VarToStr(ToUI(GB("快速定位"))));
    // Translates each component that has a Caption property, starting from the text it already
    // shows.
    for (int i = 0; i < Dialog->ComponentCount(); ++i) {
        TComponent* c = Dialog->Components(i);
        if (IsPublishedProp(c, "Caption"))
            SetStrProp(c, "Caption", VarToStr(ToUI(GetStrProp(c, "Caption"))));
    }
    // The field list starts on the grid's selected column; a grid without
    // one leaves the list as it is.
    auto* dlg = dynamic_cast<TfrmSearchDlg*>(Dialog);
    if (!dlg || !SearchGrid)
        return;
    // Preselecting is optional: an error here is swallowed and the dialog still opens.
    try {
        TField* selected = SearchGrid->SelectedField();
        const int index = selected ? dlg->FieldNames()->IndexOf(selected->FieldName()) : -1;
        if (index < 0)
            return;
        dlg->cbbFields->SetItemIndex(index);
        // Setting ItemIndex in code does not fire OnChange, so it is called by hand to let the
        // dialog follow the new field.
        if (dlg->cbbFields->OnChange)
            dlg->cbbFields->OnChange(dlg->cbbFields);
    } catch (const Exception&) {
    }
}

// Only ever sets Abort to true, so the caller must start it at false.
void TfrmBase::qvSearchDialog1BeforeSearch(const AnsiString& SearchText, bool& Abort)
{
    if (!SearchText.IsEmpty())
        return;
    Brokers->ShowCodedMessage("E", "000032", {VarToStr(ToUI(GB("查找的值不可为空。")))});
    Abort = true;
}

void TfrmBase::qvSearchDialog1AfterSearch(const AnsiString& SearchText, bool Found)
{
    if (Found)
        return;
    const AnsiString text = "\"" + SearchText + "\"" + VarToStr(ToUI(GB("没有找到")));
    Brokers->ShowCodedMessage("E", "000032", {text});
}

void TfrmBase::qvSearchDialog1SelectField(TDataSet* DataSet, const AnsiString& FieldName)
{
    if (!DataSet || !SearchGrid)
        return;
    // A name that the data set does not know leaves the selected column unchanged.
    if (TField* f = DataSet->FindField(FieldName))
        SearchGrid->SetSelectedField(f);
}
