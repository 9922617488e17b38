/*
 * Implements the open and save dialogs with an ordinary modal form instead of a system window.
 * Execute creates the form, Setup copies the dialog's properties into its controls, and the user's
 * choice is read back after mrOk. OKClick turns the typed text into a full name with ChosenName
 * and lets CanCloseWith accept or refuse it. The save dialog shares this path and differs through
 * IsSaveDialog and DefaultTitle. The folder and the chosen filter together decide which files are
 * listed.
 */
#include "platform/ui/core/StdDlgs.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/core/Dialogs.h"
#include "platform/ui/stdctrls/StdCtrls.h"

#include <algorithm>

const TTypeInfo* TypeInfoTOpenOptions()
{
    // Built once, on the first call; later calls return the same pointer.
    static const TTypeInfo* set = MakeSetTypeInfo("TOpenOptions",
        MakeEnumTypeInfo("TOpenOption", {"ofReadOnly", "ofOverwritePrompt", "ofHideReadOnly", "ofNoChangeDir",
            "ofShowHelp", "ofNoValidate", "ofAllowMultiSelect", "ofExtensionDifferent", "ofPathMustExist",
            "ofFileMustExist", "ofCreatePrompt", "ofShareAware", "ofNoReadOnlyReturn", "ofNoTestFileCreate",
            "ofNoNetworkButton", "ofNoLongNames", "ofOldStyleDialog", "ofNoDereferenceLinks",
            "ofEnableIncludeNotify", "ofEnableSizing"}));
    return set;
}

namespace {

// The parts of text between the separator characters.
std::vector<AnsiString> Split(const AnsiString& text, char separator)
{
    // Empty parts are kept, so "a||b" gives "a", an empty part and "b", and an empty text gives
    // one empty part. FilterItems depends on this, since it pairs the parts by position.
    std::vector<AnsiString> parts;
    AnsiString part;
    for (int i = 1; i <= text.Length(); ++i) {
        if (text[i] == separator) {
            parts.push_back(part);
            part = AnsiString();
        } else {
            part += AnsiString(text[i]);
        }
    }
    parts.push_back(part);
    return parts;
}

bool IsAbsolute(const AnsiString& name)
{
    // A colon in second place marks a drive, so "C:x" counts as absolute as well as "C:\x". A
    // leading slash of either kind also covers network names.
    return (name.Length() >= 2 && name[2] == ':') || (name.Length() >= 1 && (name[1] == '\\' || name[1] == '/'));
}

} // namespace

// ---------------------------------------------------------------------------
// TOpenDialog

void TOpenDialog::Create(TComponent* owner)
{
    inherited::Create(owner);
    m_files = New<TStringList>();
}

void TOpenDialog::Destroy()
{
    FreeAndNil(m_files);
    inherited::Destroy();
}

std::vector<TOpenDialog::TFilterItem> TOpenDialog::FilterItems() const
{
    std::vector<TFilterItem> items;
    // Without this return, Split would deliver one empty part and the filter box would get a blank
    // entry.
    if (m_filter.IsEmpty())
        return items;
    std::vector<AnsiString> parts = Split(m_filter, '|');
    // Descriptions and patterns alternate. "Text|*.txt|All" gives Text with *.txt, and All with
    // empty patterns, which FillFiles then treats as *.*.
    for (std::size_t i = 0; i < parts.size(); i += 2)
        items.push_back({parts[i], i + 1 < parts.size() ? parts[i + 1] : AnsiString()});
    return items;
}

AnsiString TOpenDialog::DefaultTitle() const
{
    return GB("打开");
}

AnsiString TSaveDialog::DefaultTitle() const
{
    return GB("另存为");
}

bool TOpenDialog::CanCloseWith(const AnsiString& fileName)
{
    // ofFileMustExist has no effect on a save dialog. For an open dialog it brings in the folder
    // check too, even without ofPathMustExist.
    bool mustExist = !IsSaveDialog() && m_options.Contains(ofFileMustExist);
    // The folder is checked before the file, so a wrong path is reported as such and not as a
    // missing file.
    if ((mustExist || m_options.Contains(ofPathMustExist)) && !DirectoryExists(ExtractFilePath(fileName))) {
        MessageDlg(ExtractFilePath(fileName) + GB("\r\n路径不存在。\r\n请检查路径是否正确，然后重试。"), mtWarning, {mbOK}, 0);
        return false;
    }
    if (mustExist && !FileExists(fileName)) {
        MessageDlg(fileName + GB("\r\n找不到文件。\r\n请检查文件名是否正确，然后重试。"), mtWarning, {mbOK}, 0);
        return false;
    }
    // Only an explicit Yes lets the dialog close over an existing file; with any other answer it
    // stays open.
    if (IsSaveDialog() && m_options.Contains(ofOverwritePrompt) && FileExists(fileName))
        return MessageDlg(fileName + GB(" 已存在。\r\n要替换它吗?"), mtWarning, {mbYes, mbNo}, 0) == mrYes;
    return true;
}

bool TOpenDialog::Execute()
{
    // The owner frees the form when Execute returns, so everything needed from its controls has to
    // be copied out before that.
    TOwned<TFileDialogForm> owned = MakeOwned<TFileDialogForm>(nullptr);
    TFileDialogForm* form = owned.get();
    // Runs before OnShow, so a handler that changes the title, initial folder or file name there
    // no longer affects the controls of this form.
    form->Setup(this);
    if (OnShow)
        OnShow(this);
    bool chosen = form->ShowModal() == mrOk;
    // After a cancel the file name, the file list, the filter index and the options keep their
    // former values.
    if (chosen) {
        m_fileName = form->ChosenName();
        // FIXME: with ofAllowMultiSelect only the named file is returned.
        m_files->Clear();
        m_files->Add(m_fileName);
        // FilterIndex counts from 1 and the combo box from 0. Without filters nothing is selected
        // and the old index stays.
        if (form->cboFilter->ItemIndex() >= 0)
            m_filterIndex = form->cboFilter->ItemIndex() + 1;
        // The extension comes with its dot, so one is put before DefaultExt to compare them,
        // ignoring case. With DefaultExt "txt", "a.TXT" clears the option and "a.dat" sets it; an
        // empty DefaultExt always clears it.
        AnsiString ext = ExtractFileExt(m_fileName);
        if (!m_defaultExt.IsEmpty() && AnsiCompareText(ext, "." + m_defaultExt) != 0)
            m_options << ofExtensionDifferent;
        else
            m_options >> ofExtensionDifferent;
    }
    if (OnClose)
        OnClose(this);
    return chosen;
}

void TOpenDialog::DeclareProperties(TPropertyRegistrar& r)
{
    r.For<TOpenDialog>()
        .String("FileName", &TOpenDialog::FileName, &TOpenDialog::SetFileName)
        .String("Filter", &TOpenDialog::Filter, &TOpenDialog::SetFilter)
        .Integer("FilterIndex", &TOpenDialog::FilterIndex, &TOpenDialog::SetFilterIndex).Default(1)
        .String("DefaultExt", &TOpenDialog::DefaultExt, &TOpenDialog::SetDefaultExt)
        .String("InitialDir", &TOpenDialog::InitialDir, &TOpenDialog::SetInitialDir)
        .String("Title", &TOpenDialog::Title, &TOpenDialog::SetTitle)
        .Set("Options", TypeInfoTOpenOptions(), &TOpenDialog::Options, &TOpenDialog::SetOptions)
        .Event("OnShow", &TOpenDialog::OnShow)
        .Event("OnClose", &TOpenDialog::OnClose);
}

// ---------------------------------------------------------------------------
// TFileDialogForm

void TFileDialogForm::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(420);
    SetClientHeight(284);
    // Names, parents and places a new control and returns it with its own type, so the result can
    // go straight into the typed member.
    auto place = [this](auto* control, const char* name, int left, int top, int width, int height) {
        control->SetName(name);
        control->SetParent(this);
        control->SetBounds(left, top, width, height);
        return control;
    };
    lblFolder = place(New<TLabel>(this), "lblFolder", 8, 8, 404, 13);
    lstFiles = place(New<TListBox>(this), "lstFiles", 8, 26, 404, 180);
    lblName = place(New<TLabel>(this), "lblName", 8, 220, 80, 13);
    edFileName = place(New<TEdit>(this), "edFileName", 92, 216, 228, 21);
    btnOK = place(New<TButton>(this), "btnOK", 332, 214, 80, 25);
    lblFilter = place(New<TLabel>(this), "lblFilter", 8, 252, 80, 13);
    cboFilter = place(New<TComboBox>(this), "cboFilter", 92, 248, 228, 21);
    btnCancel = place(New<TButton>(this), "btnCancel", 332, 246, 80, 25);
    lblName->SetCaption(GB("文件名(&N):"));
    lblName->SetFocusControl(edFileName);
    lblFilter->SetCaption(GB("文件类型(&T):"));
    lblFilter->SetFocusControl(cboFilter);
    cboFilter->SetStyle(csDropDownList);
    btnOK->SetDefault(true);
    btnCancel->SetCaption(GB("取消"));
    btnCancel->SetCancel(true);
    // Cancel closes the form through its modal result alone. The OK button is given none, because
    // OKClick must be able to keep the form open.
    btnCancel->SetModalResult(mrCancel);
    lstFiles->OnClick = MakeEvent(this, &TFileDialogForm::FilesClick);
    lstFiles->OnDblClick = MakeEvent(this, &TFileDialogForm::FilesDblClick);
    cboFilter->OnChange = MakeEvent(this, &TFileDialogForm::FilterChange);
    btnOK->OnClick = MakeEvent(this, &TFileDialogForm::OKClick);
    SetActiveControl(edFileName);
}

void TFileDialogForm::Setup(TOpenDialog* dialog)
{
    // Must be set before SetFolder, since FillFiles reads the filters through it and would
    // otherwise list every file with *.*.
    m_dialog = dialog;
    SetCaption(dialog->Title().IsEmpty() ? dialog->DefaultTitle() : dialog->Title());
    btnOK->SetCaption(dialog->IsSaveDialog() ? GB("保存(&S)") : GB("打开(&O)"));
    cboFilter->Items()->Clear();
    for (const auto& item : dialog->FilterItems())
        cboFilter->Items()->Add(item.Description);
    // Turns the index from 1-based to 0-based and keeps it within the list: with two filters, 0
    // selects the first and 9 the second. The count is tested first because std::clamp needs an
    // upper bound not below the lower one.
    if (cboFilter->Items()->Count() > 0)
        cboFilter->SetItemIndex(std::clamp(dialog->FilterIndex() - 1, 0, cboFilter->Items()->Count() - 1));
    // The proposed name's folder, else the initial one, else the current.
    AnsiString folder = ExtractFilePath(dialog->FileName());
    if (folder.IsEmpty() || !DirectoryExists(folder))
        folder = dialog->InitialDir();
    if (folder.IsEmpty() || !DirectoryExists(folder))
        folder = GetCurrentDir();
    edFileName->SetText(ExtractFileName(dialog->FileName()));
    // Comes last because it fills the file list, which depends on the filter selected above.
    SetFolder(folder);
}

void TFileDialogForm::SetFolder(const AnsiString& folder)
{
    // The trailing backslash is a rule for m_folder: FillFiles and ChosenName append a pattern or
    // a name to it directly.
    m_folder = IncludeTrailingBackslash(ExpandFileName(folder));
    lblFolder->SetCaption(m_folder);
    FillFiles();
}

void TFileDialogForm::FillFiles()
{
    lstFiles->Items()->Clear();
    AnsiString patterns = "*.*";
    if (m_dialog) {
        auto items = m_dialog->FilterItems();
        int index = cboFilter->ItemIndex();
        // Falls back to *.* when no filter is selected or the selected one has blank patterns.
        if (index >= 0 && index < static_cast<int>(items.size()) && !Trim(items[static_cast<std::size_t>(index)].Patterns).IsEmpty())
            patterns = items[static_cast<std::size_t>(index)].Patterns;
    }
    std::vector<AnsiString> names;
    // One filter may hold several patterns, as in "*.txt; *.log". Each is trimmed before the
    // search, and blank ones, such as after a final semicolon, are skipped.
    for (const AnsiString& pattern : Split(patterns, ';')) {
        if (Trim(pattern).IsEmpty())
            continue;
        TSearchRec rec;
        for (int rc = FindFirst(m_folder + Trim(pattern), 0, rec); rc == 0; rc = FindNext(rec))
            names.push_back(rec.Name);
        FindClose(rec);
    }
    std::sort(names.begin(), names.end(), [](const AnsiString& a, const AnsiString& b) { return AnsiCompareText(a, b) < 0; });
    // A file that fits two patterns, as a.txt does with "*.txt;a.*", was found twice. Sorting has
    // put the equal names side by side, which std::unique needs to drop the repeats.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const AnsiString& name : names)
        lstFiles->Items()->Add(name);
}

// Works out the full name from the edit box without changing anything. OKClick uses it to check
// the name and Execute calls it again after the form has closed, so both must get the same result
// from the same text.
AnsiString TFileDialogForm::ChosenName() const
{
    AnsiString name = Trim(edFileName->Text());
    // An empty name is returned as it is, so OKClick can tell that nothing was entered; joined to
    // m_folder it would name the folder itself.
    if (name.IsEmpty())
        return name;
    if (!IsAbsolute(name))
        name = m_folder + name;
    name = ExpandFileName(name);
    if (m_dialog && !m_dialog->DefaultExt().IsEmpty() && ExtractFileExt(name).IsEmpty() && !DirectoryExists(name))
        name = name + "." + m_dialog->DefaultExt();
    return name;
}

void TFileDialogForm::FilesClick(TObject*)
{
    int index = lstFiles->ItemIndex();
    // A click that selects no file leaves the typed name alone.
    if (index >= 0)
        edFileName->SetText(lstFiles->Items()->Strings(index));
}

void TFileDialogForm::FilesDblClick(TObject* sender)
{
    // The name must be in the edit box first, because OKClick reads it from there and not from the
    // list.
    FilesClick(sender);
    OKClick(sender);
}

void TFileDialogForm::FilterChange(TObject*)
{
    // Only the list is refilled; the name in the edit box stays.
    FillFiles();
}

void TFileDialogForm::OKClick(TObject*)
{
    AnsiString name = ChosenName();
    if (name.IsEmpty())
        return;
    // A folder's name opens that folder.
    if (DirectoryExists(name)) {
        // Emptied so that the next OK does not look for the folder's name again inside the folder
        // just opened.
        edFileName->SetText(AnsiString());
        SetFolder(name);
        return;
    }
    // The modal result is set only once the name is accepted. After a refusal the form stays open
    // with the text as typed, ready to be corrected.
    if (!m_dialog || m_dialog->CanCloseWith(name))
        SetModalResult(mrOk);
}
