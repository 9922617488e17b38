/*
 * Searches one column of a data grid for a text, through a dialog the user can keep pressing Next
 * in. Execute builds the form, fills it from the component's properties and runs it modally; the
 * form's Next button reads its controls and calls FindInGrid, which moves the grid's data set to
 * the match. The component supplies the events and messages on the way, and a TQvUserIntl can
 * replace the texts and the font. The form points back to the component through m_search, which
 * must be set before the form is shown.
 */
#include "controls/QvSearch.h"

#include "controls/QVCheckBox.h"
#include "controls/QvRadioButton.h"

#include "platform/db/DB.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/stdctrls/ExtCtrls.h"
#include "platform/ui/stdctrls/StdCtrls.h"

namespace {

// The module's own texts; a form's language file replaces them through a
// TQvUserIntl.
const TResourceRegistration searchStrings([] {
    // Registered during static initialization, so the texts are there before a TQvUserMessages
    // object loads them in Create.
    RegisterStringResource(SSearchNoDataSet, "DataSource does not reference an active DataSet");
    RegisterStringResource(SSearchTextBlank, "The search string cannot be blank.");
    RegisterStringResource(SSearchTextNotFound, "Search string \"%s\" not found");
});

} // namespace

// ---------------------------------------------------------------------------
// TQvUserMessages, TQvUserDialogInfo, TQvUserIntl

void TQvUserMessages::Create()
{
    m_noDataSet = LoadStr(SSearchNoDataSet);
    m_blank = LoadStr(SSearchTextBlank);
    m_notFound = LoadStr(SSearchTextNotFound);
}

// Copies the three texts from an object of the same class; any other source, null included, goes
// to the inherited Assign.
void TQvUserMessages::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TQvUserMessages*>(source);
    if (!other) {
        inherited::Assign(source);
        return;
    }
    m_noDataSet = other->m_noDataSet;
    m_blank = other->m_blank;
    m_notFound = other->m_notFound;
}

void TQvUserMessages::DeclareProperties(TPropertyRegistrar& r)
{
    // Two of the three texts are published. The one for a missing data set can't be set as a
    // property and changes only through Assign.
    r.For<TQvUserMessages>()
        .String("SearchedTextBlank", &TQvUserMessages::SearchedTextBlank, &TQvUserMessages::SetSearchedTextBlank)
        .String("SearchedTextNotFound", &TQvUserMessages::SearchedTextNotFound,
            &TQvUserMessages::SetSearchedTextNotFound);
}

// A new text needs a line here as well as a property below; otherwise TQvUserIntl::Assign, which
// copies through this method, would drop it.
void TQvUserDialogInfo::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TQvUserDialogInfo*>(source);
    if (!other) {
        inherited::Assign(source);
        return;
    }
    FLblSearchText = other->FLblSearchText;
    FGrpOptions = other->FGrpOptions;
    FChkCaseSentitive = other->FChkCaseSentitive;
    FChkWholeWords = other->FChkWholeWords;
    FGrpFields = other->FGrpFields;
    FGrpDirection = other->FGrpDirection;
    FRbForward = other->FRbForward;
    FRbBackward = other->FRbBackward;
    FGrpOrigin = other->FGrpOrigin;
    FRbFromCursor = other->FRbFromCursor;
    FRbFromBeginning = other->FRbFromBeginning;
    FBtnNext = other->FBtnNext;
    FBtnClose = other->FBtnClose;
}

void TQvUserDialogInfo::DeclareProperties(TPropertyRegistrar& r)
{
    using C = TQvUserDialogInfo;
    r.For<C>()
        .String("LblSearchText", &C::LblSearchText, &C::SetLblSearchText)
        .String("GrpOptions", &C::GrpOptions, &C::SetGrpOptions)
        .String("ChkCaseSentitive", &C::ChkCaseSentitive, &C::SetChkCaseSentitive)
        .String("ChkWholeWords", &C::ChkWholeWords, &C::SetChkWholeWords)
        .String("GrpFields", &C::GrpFields, &C::SetGrpFields)
        .String("GrpDirection", &C::GrpDirection, &C::SetGrpDirection)
        .String("RbForward", &C::RbForward, &C::SetRbForward)
        .String("RbBackward", &C::RbBackward, &C::SetRbBackward)
        .String("GrpOrigin", &C::GrpOrigin, &C::SetGrpOrigin)
        .String("RbFromCursor", &C::RbFromCursor, &C::SetRbFromCursor)
        .String("RbFromBeginning", &C::RbFromBeginning, &C::SetRbFromBeginning)
        .String("BtnNext", &C::BtnNext, &C::SetBtnNext)
        .String("BtnClose", &C::BtnClose, &C::SetBtnClose);
}

// The font and both text objects belong to this component from here until Destroy. The setters
// below copy into them and never swap the pointers, so a caller keeps ownership of what it passes
// in.
void TQvUserIntl::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_font = New<TFont>();
    m_font->SetName("MS Sans Serif");
    m_font->SetSize(9);
    m_messages = New<TQvUserMessages>();
    m_info = New<TQvUserDialogInfo>();
}

void TQvUserIntl::Destroy()
{
    FreeAndNil(m_info);
    FreeAndNil(m_messages);
    FreeAndNil(m_font);
    inherited::Destroy();
}

// Copies the contents of the three parts one by one, so the two components share no object
// afterwards.
void TQvUserIntl::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TQvUserIntl*>(source);
    if (!other) {
        inherited::Assign(source);
        return;
    }
    m_font->Assign(other->m_font);
    m_messages->Assign(other->m_messages);
    m_info->Assign(other->m_info);
}

void TQvUserIntl::SetDialogFont(TFont* v) { m_font->Assign(v); }
void TQvUserIntl::SetUserMessages(TQvUserMessages* v) { m_messages->Assign(v); }
void TQvUserIntl::SetUserDialogInfo(TQvUserDialogInfo* v) { m_info->Assign(v); }

void TQvUserIntl::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TQvUserIntl>()
        .Class("DialogFont", &TQvUserIntl::DialogFont, &TQvUserIntl::SetDialogFont)
        .Class("UserMessages", &TQvUserIntl::UserMessages, &TQvUserIntl::SetUserMessages)
        .Class("UserDialogInfo", &TQvUserIntl::UserDialogInfo, &TQvUserIntl::SetUserDialogInfo);
}

// ---------------------------------------------------------------------------
// TqvSearchDialog

void TqvSearchDialog::Create(TComponent* owner)
{
    inherited::Create(owner);
    // Made up front so that Messages has texts to give even when no TQvUserIntl is attached.
    FDefaultMessages = New<TQvUserMessages>();
}

void TqvSearchDialog::Destroy()
{
    FreeAndNil(FDefaultMessages);
    inherited::Destroy();
}

// The grid and the texts component are not owned and may be freed first. Dropping the pointer here
// keeps a later Execute or Messages call from using a freed object.
void TqvSearchDialog::Notification(TComponent* component, TOperation operation)
{
    inherited::Notification(component, operation);
    if (operation != opRemove)
        return;
    if (component == m_grid)
        m_grid = nullptr;
    if (component == m_userIntl)
        m_userIntl = nullptr;
}

// The free notification follows the pointer: the old grid is released before the new one is
// registered. Null is allowed and just detaches.
void TqvSearchDialog::SetSearchGrid(TwwDBGrid* v)
{
    if (m_grid)
        m_grid->RemoveFreeNotification(this);
    m_grid = v;
    if (v)
        v->FreeNotification(this);
}

void TqvSearchDialog::SetUserIntl(TQvUserIntl* v)
{
    if (m_userIntl)
        m_userIntl->RemoveFreeNotification(this);
    m_userIntl = v;
    if (v)
        v->FreeNotification(this);
}

// The result belongs to the attached TQvUserIntl or to this component, so callers must not free
// it. It is asked for anew at each use, as the attachment can change.
const TQvUserMessages* TqvSearchDialog::Messages() const
{
    return m_userIntl ? m_userIntl->UserMessages() : FDefaultMessages;
}

// Null when a link is missing on the way from the grid over its data source to the data set. An
// inactive data set is still returned; CheckDataSet tests for that.
TDataSet* TqvSearchDialog::GetPrimaryDataSet() const
{
    if (!m_grid || !m_grid->DataSource())
        return nullptr;
    return m_grid->DataSource()->DataSet();
}

void TqvSearchDialog::CheckDataSet()
{
    TDataSet* ds = GetPrimaryDataSet();
    if (!ds || !ds->Active())
        throw ESearchError(Messages()->DataSetNotActive());
}

void TqvSearchDialog::DoInitDialog()
{
    if (OnInitDialog)
        OnInitDialog(FDialog);
}

bool TqvSearchDialog::Execute()
{
    // Throws before a form is built, so the field loop below can count on a data set.
    CheckDataSet();
    TOwned<TfrmSearchDlg> owned = MakeOwned<TfrmSearchDlg>(Application);
    TfrmSearchDlg* dlg = owned.get();
    // Declared after the owned form and therefore run before it is freed, also when an exception
    // leaves this method. FDialog, which FormShow sets, thus never points to a dead form.
    TScopeExit forget([this] { FDialog = nullptr; });
    dlg->m_search = this;
    dlg->m_grid = m_grid;
    dlg->cbbText->SetText(FSearchText);
    dlg->SetCaption(m_caption);
    dlg->chkCase->SetChecked(m_caseSensitive);
    dlg->chkWholeWords->SetChecked(m_wholeWords);
    (m_direction == sdBackward ? dlg->rbBackward : dlg->rbForward)->SetChecked(true);
    (m_origin == soFromBeginning ? dlg->rbBeginning : dlg->rbCursor)->SetChecked(true);

    // "label<TAB>name" lines, sorted by label unless field order is wanted.
    TOwned<TStringList> lines = MakeOwned<TStringList>();
    const TFields& fields = GetPrimaryDataSet()->Fields();
    for (int i = 0; i < fields.Count(); ++i)
        if (fields[i]->Visible())
            lines->Add(fields[i]->DisplayLabel() + "\t" + fields[i]->FieldName());
    // Label and name are sorted as one line, so they stay paired when split into the two lists
    // below. Equal labels fall into the order of their field names.
    if (m_sortFields != sfSortByFieldNo)
        lines->Sort();
    for (int i = 0; i < lines->Count(); ++i) {
        const AnsiString line = lines->Strings(i);
        // Positions count from 1. For "Name<TAB>CODE" tab is 5: the label is the 4 characters from
        // 1, the field name the 9 - 5 = 4 characters from 6.
        const int tab = line.Pos("\t");
        dlg->cbbFields->Items()->Add(line.SubString(1, tab - 1));
        dlg->m_fieldNames->Add(line.SubString(tab + 1, line.Length() - tab));
    }
    if (dlg->cbbFields->Items()->Count() > 0)
        dlg->cbbFields->SetItemIndex(0);

    const bool ok = dlg->ShowModal() == mrOk;
    // Kept whatever the result, so the next Execute starts with the last text. The options are not
    // read back; they come from the properties again each time.
    FSearchText = dlg->cbbText->Text();
    return ok;
}

// Moves the data set to the next record whose displayed text in the column matches, and returns
// false with the old record current when there is none. It works on what the grid shows, not on
// the raw field value. "Whole words" here compares the whole cell: "w0" without case finds a cell
// "W02" as a part, but not as a whole.
bool TqvSearchDialog::FindInGrid(TwwDBGrid* grid, const AnsiString& fieldName, const AnsiString& searchText,
    bool fromBeginning, bool backward, bool wholeWords, bool caseSensitive)
{
    TDataSet* ds = grid && grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
    if (!ds || !ds->Active())
        return false;
    // Settles a pending edit before the cursor moves; this may post the record and so may throw.
    // It comes before the bookmark, so the place remembered is that of the settled record.
    ds->CheckBrowseMode();
    // Bound controls stay still during the scan. Being declared before the restoring guard, this
    // one ends after it, so the jump back to the start is not shown step by step either.
    TControlsDisabled quiet(*ds);
    const TBookmark start = ds->GetBookmark();
    bool found = false;
    // Whatever ends the search without a match (an error as well) puts the
    // user back on the record he was on.
    TScopeExit restore([&] {
        if (!found)
            ds->GotoBookmark(start);
    });
    // Prior and Bof serve the backward search, Next and Eof the forward one; both lambdas must
    // agree on the direction or the loop would not end properly.
    auto step = [&] { backward ? ds->Prior() : ds->Next(); };
    auto atEnd = [&] { return backward ? ds->Bof() : ds->Eof(); };

    // Without case both sides are upper-cased, the search text once here and each cell in the
    // loop.
    const AnsiString needle = caseSensitive ? searchText : AnsiUpperCase(searchText);
    // Leaves the current record first; otherwise a repeated search would find the same match
    // again.
    step();
    // Overrides that step: the scan starts on the first record, or on the last when going
    // backward, and compares that record too.
    if (fromBeginning)
        backward ? ds->Last() : ds->First();
    // Eof turns true when Next fails to move on, not on reaching the last record, so that record
    // is still compared. In an empty data set the loop does not run.
    while (!atEnd()) {
        AnsiString text = TrimRight(grid->GetFieldDisplayText(fieldName));
        if (!caseSensitive)
            text = AnsiUpperCase(text);
        // An empty text occurs in no cell; as a whole cell it is an empty one.
        const bool match = wholeWords ? text == needle : !needle.IsEmpty() && AnsiPos(needle, text) > 0;
        if (match) {
            found = true;
            break;
        }
        step();
    }
    return found;
}

void TqvSearchDialog::DeclareProperties(TPropertyRegistrar& r)
{
    using C = TqvSearchDialog;
    r.For<C>()
        .Class("SearchGrid", &C::SearchGrid, &C::SetSearchGrid)
        .String("Caption", &C::Caption, &C::SetCaption)
        .Boolean("CaseSensitive", &C::CaseSensitive, &C::SetCaseSensitive).Default(0)
        .Boolean("WholeWordsOnly", &C::WholeWordsOnly, &C::SetWholeWordsOnly).Default(0)
        .Enum("Direction", TypeInfoTSearchDirection(), &C::Direction, &C::SetDirection).Default(sdForward)
        .Enum("Origin", TypeInfoTSearchOrigin(), &C::Origin, &C::SetOrigin).Default(soFromCursor)
        .Enum("SortFields", TypeInfoTSearchSortFields(), &C::SortFields, &C::SetSortFields).Default(sfSortByFieldName)
        .Boolean("ShowMessages", &C::ShowMessages, &C::SetShowMessages).Default(1)
        .Class("UserIntl", &C::UserIntl, &C::SetUserIntl)
        .Event("OnInitDialog", &C::OnInitDialog)
        .Event("BeforeSearch", &C::BeforeSearch)
        .Event("AfterSearch", &C::AfterSearch)
        .Event("OnSelectField", &C::OnSelectField);
}

// ---------------------------------------------------------------------------
// TfrmSearchDlg

void TfrmSearchDlg::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_fieldNames = New<TStringList>();
    SetName("frmSearchDlg");
    SetBorderStyle(bsDialog);
    SetBorderIcons({biSystemMenu});
    SetFormStyle(fsStayOnTop);
    SetKeyPreview(true);
    SetPosition(poDesktopCenter);
    SetClientWidth(339);
    SetClientHeight(216);
    SetCaption("Find text");
    auto place = [this](auto* control, const char* name, TWinControl* parent, int left, int top, int width,
                     int height) {
        control->SetName(name);
        control->SetParent(parent);
        control->SetBounds(left, top, width, height);
        return control;
    };
    lblText = place(New<TLabel>(this), "lblText", this, 8, 12, 80, 13);
    cbbText = place(New<TComboBox>(this), "cbbText", this, 92, 8, 239, 21);
    grpOptions = place(New<TGroupBox>(this), "grpOptions", this, 8, 38, 160, 64);
    chkCase = place(New<TQVCheckBox>(this), "chkCase", grpOptions, 8, 18, 144, 17);
    chkWholeWords = place(New<TQVCheckBox>(this), "chkWholeWords", grpOptions, 8, 40, 144, 17);
    grpFields = place(New<TGroupBox>(this), "grpFields", this, 176, 38, 155, 64);
    cbbFields = place(New<TComboBox>(this), "cbbFields", grpFields, 8, 26, 139, 21);
    // Direction and origin need a group box each: a TQvRadioButton unchecks the others of its
    // parent, so four buttons on one parent would allow a single choice among them all.
    grpDirection = place(New<TGroupBox>(this), "grpDirection", this, 8, 108, 160, 64);
    rbForward = place(New<TQvRadioButton>(this), "rbForward", grpDirection, 8, 18, 144, 17);
    rbBackward = place(New<TQvRadioButton>(this), "rbBackward", grpDirection, 8, 40, 144, 17);
    grpOrigin = place(New<TGroupBox>(this), "grpOrigin", this, 176, 108, 155, 64);
    rbCursor = place(New<TQvRadioButton>(this), "rbCursor", grpOrigin, 8, 18, 139, 17);
    rbBeginning = place(New<TQvRadioButton>(this), "rbBeginning", grpOrigin, 8, 40, 139, 17);
    btnNext = place(New<TButton>(this), "btnNext", this, 176, 182, 75, 25);
    btnClose = place(New<TButton>(this), "btnClose", this, 256, 182, 75, 25);

    // Created just to read its built-in texts, and gone when Create ends. FormShow overwrites the
    // captions when a TQvUserIntl is attached.
    const TOwned<TQvUserDialogInfo> owned = MakeOwned<TQvUserDialogInfo>();
    const TQvUserDialogInfo& defaults = *owned;
    lblText->SetCaption(defaults.LblSearchText());
    lblText->SetFocusControl(cbbText);
    grpOptions->SetCaption(defaults.GrpOptions());
    chkCase->SetCaption(defaults.ChkCaseSentitive());
    chkWholeWords->SetCaption(defaults.ChkWholeWords());
    grpFields->SetCaption(defaults.GrpFields());
    grpDirection->SetCaption(defaults.GrpDirection());
    rbForward->SetCaption(defaults.RbForward());
    rbBackward->SetCaption(defaults.RbBackward());
    grpOrigin->SetCaption(defaults.GrpOrigin());
    rbCursor->SetCaption(defaults.RbFromCursor());
    rbBeginning->SetCaption(defaults.RbFromBeginning());
    btnNext->SetCaption(defaults.BtnNext());
    btnClose->SetCaption(defaults.BtnClose());

    cbbText->SetStyle(csSimple);
    cbbFields->SetStyle(csOwnerDrawFixed);
    btnNext->SetDefault(true);
    btnClose->SetCancel(true);
    OnShow = MakeEvent(this, &TfrmSearchDlg::FormShow);
    OnActivate = MakeEvent(this, &TfrmSearchDlg::FormActivate);
    btnClose->OnClick = MakeEvent(this, &TfrmSearchDlg::btnCloseClick);
    btnNext->OnClick = MakeEvent(this, &TfrmSearchDlg::btnNextClick);
    cbbText->OnKeyDown = MakeEvent(this, &TfrmSearchDlg::cbbTextKeyDown);
    rbBeginning->OnClick = MakeEvent(this, &TfrmSearchDlg::rbBeginningClick);
    cbbFields->OnChange = MakeEvent(this, &TfrmSearchDlg::cbbFieldsChange);
    SetActiveControl(cbbText);
}

void TfrmSearchDlg::Destroy()
{
    FreeAndNil(m_fieldNames);
    inherited::Destroy();
}

// The combo shows labels, and m_fieldNames holds the field names at the same positions, so both
// lists must be changed together. Empty when nothing is selected, as when the data set has no
// visible field.
AnsiString TfrmSearchDlg::SelectedFieldName() const
{
    const int index = cbbFields->ItemIndex();
    return index >= 0 && index < m_fieldNames->Count() ? m_fieldNames->Strings(index) : AnsiString();
}

// Prepares the form in a fixed order: font and texts first, then the row height measured with that
// font, and the OnInitDialog event last, so that a handler finds the form complete and its changes
// stand.
void TfrmSearchDlg::FormShow(TObject*)
{
    if (!m_search)
        return;
    if (TQvUserIntl* intl = m_search->UserIntl()) {
        Font()->Assign(intl->DialogFont());
        const TQvUserDialogInfo* info = intl->UserDialogInfo();
        lblText->SetCaption(info->LblSearchText());
        grpOptions->SetCaption(info->GrpOptions());
        chkCase->SetCaption(info->ChkCaseSentitive());
        chkWholeWords->SetCaption(info->ChkWholeWords());
        grpFields->SetCaption(info->GrpFields());
        grpDirection->SetCaption(info->GrpDirection());
        rbForward->SetCaption(info->RbForward());
        rbBackward->SetCaption(info->RbBackward());
        grpOrigin->SetCaption(info->GrpOrigin());
        rbCursor->SetCaption(info->RbFromCursor());
        rbBeginning->SetCaption(info->RbFromBeginning());
        btnNext->SetCaption(info->BtnNext());
        btnClose->SetCaption(info->BtnClose());
    }
    // Must precede DoInitDialog, which hands FDialog to the event.
    m_search->FDialog = this;
    Canvas()->Font()->Assign(Font());
    // The field combo is of the owner-drawn fixed style, so its row height has to follow the font
    // here: a text height of 13 gives rows of 15.
    cbbFields->SetItemHeight(Canvas()->TextHeight("A") + 2);
    m_search->DoInitDialog();
}

void TfrmSearchDlg::FormActivate(TObject*)
{
    if (cbbText->CanFocus())
        cbbText->SetFocus();
}

void TfrmSearchDlg::btnCloseClick(TObject*)
{
    Close();
}

// Sends Escape and Enter to the two buttons while the text box has the focus. Key is zeroed first,
// so the keystroke is not handled a second time.
void TfrmSearchDlg::cbbTextKeyDown(TObject*, WORD& Key, TShiftState)
{
    if (Key == VK_ESCAPE) {
        Key = 0;
        btnClose->Click();
    } else if (Key == VK_RETURN) {
        Key = 0;
        btnNext->Click();
    }
}

void TfrmSearchDlg::rbBeginningClick(TObject*)
{
    if (!rbBeginning->Checked())
        rbCursor->SetChecked(true);
}

// Passes the field name along with the label the user sees; both are empty strings when nothing is
// selected.
void TfrmSearchDlg::cbbFieldsChange(TObject*)
{
    if (m_search && m_search->OnSelectField) {
        const int index = cbbFields->ItemIndex();
        const AnsiString label = index >= 0 ? cbbFields->Items()->Strings(index) : AnsiString();
        m_search->OnSelectField(this, SelectedFieldName(), label);
    }
}

AnsiString TfrmSearchDlg::SearchedText() const
{
    return cbbText->Text();
}

void TfrmSearchDlg::btnNextClick(TObject*)
{
    TqvSearchDialog* search = m_search;
    if (!search)
        return;
    // Runs before the controls are read, so a handler can still change the text or the options for
    // this search.
    if (search->BeforeSearch)
        search->BeforeSearch(this);
    const AnsiString text = cbbText->Text();
    // With messages switched off an empty text goes on to the search, where it matches empty cells
    // if whole words is checked and nothing otherwise.
    if (search->ShowMessages() && text.IsEmpty()) {
        Application->MessageBox(search->Messages()->SearchedTextBlank(), Application->Title(), MB_ICONERROR | MB_OK);
        if (cbbText->CanFocus())
            cbbText->SetFocus();
        return;
    }
    // Checked again on each press, since the data set may have been closed after Execute tested
    // it. The exception then ends the press before a search begins.
    search->CheckDataSet();
    const AnsiString field = SelectedFieldName();
    const bool backward = !rbForward->Checked();
    const bool whole = chkWholeWords->Checked();
    const bool matchCase = chkCase->Checked();
    if (rbBeginning->Checked()) {
        const bool found = TqvSearchDialog::FindInGrid(m_grid, field, text, true, backward, whole, matchCase);
        // The next press goes on from the record found.
        rbBeginning->SetChecked(false);
        rbCursor->SetChecked(true);
        if (found)
            return;
    }
    // Also reached after a search from the beginning without a match. FindInGrid has then put the
    // old record back, and this call goes on from there; its result decides about the event and
    // the message below.
    bool found = TqvSearchDialog::FindInGrid(m_grid, field, text, false, backward, whole, matchCase);
    if (search->AfterSearch)
        search->AfterSearch(this, found);
    if (!found && search->ShowMessages())
        Application->MessageBox(Format(search->Messages()->SearchedTextNotFound(), {text}), Application->Title(),
            MB_ICONINFORMATION | MB_OK);
}
