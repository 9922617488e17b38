#pragma once
// The file dialogs: the user picks a file to open or a name to save under.
//
// Execute shows a modal form (TFileDialogForm) with the files of the folder
// that match the chosen filter, a name edit and OK / Cancel; the scripted
// user plays it in tests, a real window shows it when the display is
// interactive. The name is checked before the dialog closes: an open
// dialog with ofFileMustExist wants an existing file, a save dialog with
// ofOverwritePrompt asks before an existing file is replaced.
//
//   SaveDialog1->SetDefaultExt("txt");
//   SaveDialog1->SetFilter(GB("文本文件(*.txt)|*.txt"));
//   SaveDialog1->SetOptions(SaveDialog1->Options() + TOpenOptions{ofOverwritePrompt});
//   if (SaveDialog1->Execute()) WriteRows(SaveDialog1->FileName());

#include "platform/rtl/StringList.h"
#include "platform/ui/core/Forms.h"

#include <vector>

class TEdit;
class TLabel;
class TListBox;
class TComboBox;
class TButton;

enum TOpenOption {
    ofReadOnly,
    ofOverwritePrompt,   // a save asks before it replaces an existing file
    ofHideReadOnly,
    ofNoChangeDir,
    ofShowHelp,
    ofNoValidate,
    ofAllowMultiSelect,  // several files may be chosen (Files)
    ofExtensionDifferent,// set by Execute: the name's extension is not DefaultExt
    ofPathMustExist,     // the folder of the name must exist
    ofFileMustExist,     // the file must exist
    ofCreatePrompt,
    ofShareAware,
    ofNoReadOnlyReturn,
    ofNoTestFileCreate,
    ofNoNetworkButton,
    ofNoLongNames,
    ofOldStyleDialog,
    ofNoDereferenceLinks,
    ofEnableIncludeNotify,
    ofEnableSizing,
};
using TOpenOptions = TSet<TOpenOption>;

class TOpenDialog : public TComponent {
    KW_CLASS(TOpenDialog, TComponent)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    // Shows the dialog; true when the user chose (FileName and Files are
    // set then), false when cancelled.
    virtual bool Execute();

    // The chosen file with its folder; before Execute, the name proposed
    // (its folder, when it has one, is where the dialog starts).
    const AnsiString& FileName() const { return m_fileName; }
    void SetFileName(const AnsiString& name) { m_fileName = name; }
    // The chosen files (one unless ofAllowMultiSelect).
    TStrings* Files() const { return m_files; }
    // Pairs "description|patterns" separated by "|", patterns by ";":
    // "文本文件(*.txt)|*.txt|所有文件(*.*)|*.*".
    const AnsiString& Filter() const { return m_filter; }
    void SetFilter(const AnsiString& filter) { m_filter = filter; }
    // The filter shown first and, after Execute, the one chosen (1-based).
    int FilterIndex() const { return m_filterIndex; }
    void SetFilterIndex(int index) { m_filterIndex = index; }
    // Added (after a dot) to a name typed without an extension.
    const AnsiString& DefaultExt() const { return m_defaultExt; }
    void SetDefaultExt(const AnsiString& ext) { m_defaultExt = ext; }
    const AnsiString& InitialDir() const { return m_initialDir; }
    void SetInitialDir(const AnsiString& dir) { m_initialDir = dir; }
    // The caption; empty gives the standard one.
    const AnsiString& Title() const { return m_title; }
    void SetTitle(const AnsiString& title) { m_title = title; }
    TOpenOptions Options() const { return m_options; }
    void SetOptions(TOpenOptions options) { m_options = options; }

    // The filter's pairs: description and patterns.
    struct TFilterItem {
        AnsiString Description;
        AnsiString Patterns;
    };
    std::vector<TFilterItem> FilterItems() const;

    TNotifyEvent OnShow;
    TNotifyEvent OnClose;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    // Override points
    virtual bool IsSaveDialog() const { return false; }
    virtual AnsiString DefaultTitle() const;
    // The name the user gave, with its folder and DefaultExt applied, is
    // acceptable; asks or tells the user when it is not.
    virtual bool CanCloseWith(const AnsiString& fileName);

private:
    friend class TFileDialogForm;
    AnsiString m_fileName;
    TStringList* m_files = nullptr;
    AnsiString m_filter;
    int m_filterIndex = 1;
    AnsiString m_defaultExt;
    AnsiString m_initialDir;
    AnsiString m_title;
    TOpenOptions m_options{ofHideReadOnly};
};

class TSaveDialog : public TOpenDialog {
    KW_CLASS(TSaveDialog, TOpenDialog)

protected:
    bool IsSaveDialog() const override { return true; }
    AnsiString DefaultTitle() const override;
};

// The form of the file dialogs: the folder, its files that match the
// filter, the name edit, the filter box and OK / Cancel.
class TFileDialogForm : public TForm {
    KW_CLASS(TFileDialogForm, TForm)
public:
    void Create(TComponent* owner) override;

    // Fills the form for the dialog (the folder, the files, the name).
    void Setup(TOpenDialog* dialog);
    // The folder whose files are listed (Windows-style, with a trailing "\").
    const AnsiString& Folder() const { return m_folder; }
    void SetFolder(const AnsiString& folder);
    // The full name of what the name edit holds; empty when it holds none.
    AnsiString ChosenName() const;

    TLabel* lblFolder = nullptr;
    TListBox* lstFiles = nullptr;
    TLabel* lblName = nullptr;
    TEdit* edFileName = nullptr;
    TLabel* lblFilter = nullptr;
    TComboBox* cboFilter = nullptr;
    TButton* btnOK = nullptr;
    TButton* btnCancel = nullptr;

private:
    void FillFiles();
    void FilesClick(TObject* sender);
    void FilesDblClick(TObject* sender);
    void FilterChange(TObject* sender);
    void OKClick(TObject* sender);

    TOpenDialog* m_dialog = nullptr;
    AnsiString m_folder;
};

const TTypeInfo* TypeInfoTOpenOptions();
