#pragma once
// The find dialog: finds a record of a grid's data set by the text one of
// its columns shows. The user types the text, picks the column by its
// display label, chooses case, whole-cell matching, direction and origin,
// and presses Next; the data set moves to the first matching record, or
// stays where it was when there is none.
//
//   dlgSearch->SetSearchGrid(gdHead);
//   dlgSearch->SetUserIntl(intlSearch);   // Chinese captions and messages
//   dlgSearch->Execute();                 // the grid stays on the record found
//
// The window (TfrmSearchDlg) is made for each use. Its captions, font and
// messages come from a TQvUserIntl component when one is set, else from the
// module's string table; a TQvUserIntl placed on a form takes its texts from
// the form's language file like any other component.

#include "controls/Forward.h"

#include "platform/rtl/Events.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/gridkit/wwdbgrid.h"

class TLabel;
class TComboBox;
class TGroupBox;
class TButton;
class TStringList;
class TQVCheckBox;
class TQvRadioButton;
class TfrmSearchDlg;

KW_DECLARE_EXCEPTION(ESearchError, Exception);

enum TSearchDirection { sdForward, sdBackward };
KW_ENUM_TYPEINFO(TSearchDirection, sdForward, sdBackward)
enum TSearchOrigin { soFromCursor, soFromBeginning };
KW_ENUM_TYPEINFO(TSearchOrigin, soFromCursor, soFromBeginning)
// How the column list is ordered: by display label, or in field order.
enum TSearchSortFields { sfSortByFieldName, sfSortByFieldNo };
KW_ENUM_TYPEINFO(TSearchSortFields, sfSortByFieldName, sfSortByFieldNo)

// String-table numbers of the dialog's messages.
inline constexpr int SSearchNoDataSet = 65522;
inline constexpr int SSearchTextBlank = 65523;
inline constexpr int SSearchTextNotFound = 65524;

// The dialog's messages, read from the string table when created.
class TQvUserMessages : public TPersistent {
    KW_CLASS(TQvUserMessages, TPersistent)
public:
    void Create();
    void Assign(TPersistent* source) override;

    // Not published: the data set is the program's business, not the user's.
    const AnsiString& DataSetNotActive() const { return m_noDataSet; }
    void SetDataSetNotActive(const AnsiString& v) { m_noDataSet = v; }
    const AnsiString& SearchedTextBlank() const { return m_blank; }
    void SetSearchedTextBlank(const AnsiString& v) { m_blank = v; }
    // A format with one %s, the text searched for.
    const AnsiString& SearchedTextNotFound() const { return m_notFound; }
    void SetSearchedTextNotFound(const AnsiString& v) { m_notFound = v; }

    static void DeclareProperties(TPropertyRegistrar& r);

private:
    AnsiString m_noDataSet;
    AnsiString m_blank;
    AnsiString m_notFound;
};

// The thirteen captions of the window.
class TQvUserDialogInfo : public TPersistent {
    KW_CLASS(TQvUserDialogInfo, TPersistent)
public:
    void Assign(TPersistent* source) override;

#define KW_SEARCH_CAPTION(Name, Default)                              \
    const AnsiString& Name() const { return F##Name; }                \
    void Set##Name(const AnsiString& v) { F##Name = v; }              \
    AnsiString F##Name = Default;
    KW_SEARCH_CAPTION(LblSearchText, "&Text to find")
    KW_SEARCH_CAPTION(GrpOptions, "Options")
    KW_SEARCH_CAPTION(ChkCaseSentitive, "&Case sentitive")
    KW_SEARCH_CAPTION(ChkWholeWords, "&Whole words only")
    KW_SEARCH_CAPTION(GrpFields, "&Search Field")
    KW_SEARCH_CAPTION(GrpDirection, "Direction")
    KW_SEARCH_CAPTION(RbForward, "Forwar&d")
    KW_SEARCH_CAPTION(RbBackward, "&Backward")
    KW_SEARCH_CAPTION(GrpOrigin, "Origin")
    KW_SEARCH_CAPTION(RbFromCursor, "&From cursor")
    KW_SEARCH_CAPTION(RbFromBeginning, "From b&eginning")
    KW_SEARCH_CAPTION(BtnNext, "&Next")
    KW_SEARCH_CAPTION(BtnClose, "Cl&ose")
#undef KW_SEARCH_CAPTION

    static void DeclareProperties(TPropertyRegistrar& r);
};

// Captions, font and messages of the find dialog, in one component a form
// can carry.
class TQvUserIntl : public TComponent {
    KW_CLASS(TQvUserIntl, TComponent)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;
    void Assign(TPersistent* source) override;

    // Setting any of them copies the value into the owned object.
    TFont* DialogFont() const { return m_font; }
    void SetDialogFont(TFont* v);
    TQvUserMessages* UserMessages() const { return m_messages; }
    void SetUserMessages(TQvUserMessages* v);
    TQvUserDialogInfo* UserDialogInfo() const { return m_info; }
    void SetUserDialogInfo(TQvUserDialogInfo* v);

    static void DeclareProperties(TPropertyRegistrar& r);

private:
    TFont* m_font = nullptr;
    TQvUserMessages* m_messages = nullptr;
    TQvUserDialogInfo* m_info = nullptr;
};

class TqvSearchDialog;
using TSearchDialogEvent = TEvent<void(TfrmSearchDlg* Dialog)>;
using TAfterSearchEvent = TEvent<void(TfrmSearchDlg* Dialog, bool& Found)>;
using TSelectFieldEvent = TEvent<void(TfrmSearchDlg* Dialog, const AnsiString& FieldName, const AnsiString& DisplayLabel)>;

class TqvSearchDialog : public TwwCustomDialog {
    KW_CLASS(TqvSearchDialog, TwwCustomDialog)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    // Shows the window modally; true only when it closed with mrOk, which
    // none of its buttons gives. Raises ESearchError when the grid has no
    // active data set.
    bool Execute() override;
    // The data set of the grid's data source (none without either).
    virtual TDataSet* GetPrimaryDataSet() const;

    // Finds the text in the column of fieldName. From the beginning the
    // first (backward: the last) record is compared first; otherwise the
    // search starts one record on. True with the data set on the match;
    // false with it back where it was. An edit is posted first.
    static bool FindInGrid(TwwDBGrid* grid, const AnsiString& fieldName, const AnsiString& searchText,
        bool fromBeginning, bool backward, bool wholeWords, bool caseSensitive);

    TwwDBGrid* SearchGrid() const { return m_grid; }
    void SetSearchGrid(TwwDBGrid* v);
    const AnsiString& Caption() const { return m_caption; }
    void SetCaption(const AnsiString& v) { m_caption = v; }
    bool CaseSensitive() const { return m_caseSensitive; }
    void SetCaseSensitive(bool v) { m_caseSensitive = v; }
    bool WholeWordsOnly() const { return m_wholeWords; }
    void SetWholeWordsOnly(bool v) { m_wholeWords = v; }
    TSearchDirection Direction() const { return m_direction; }
    void SetDirection(TSearchDirection v) { m_direction = v; }
    TSearchOrigin Origin() const { return m_origin; }
    void SetOrigin(TSearchOrigin v) { m_origin = v; }
    TSearchSortFields SortFields() const { return m_sortFields; }
    void SetSortFields(TSearchSortFields v) { m_sortFields = v; }
    bool ShowMessages() const { return m_showMessages; }
    void SetShowMessages(bool v) { m_showMessages = v; }
    TQvUserIntl* UserIntl() const { return m_userIntl; }
    void SetUserIntl(TQvUserIntl* v);
    // The text last searched for, kept between uses.
    const AnsiString& SearchText() const { return FSearchText; }
    void SetSearchText(const AnsiString& v) { FSearchText = v; }
    // The window while it is shown.
    TfrmSearchDlg* Dialog() const { return FDialog; }

    // Events
    TSearchDialogEvent OnInitDialog;
    TSearchDialogEvent BeforeSearch;
    TAfterSearchEvent AfterSearch;
    TSelectFieldEvent OnSelectField;

    static void DeclareProperties(TPropertyRegistrar& r);

protected:
    void Notification(TComponent* component, TOperation operation) override;
    virtual void DoInitDialog();
    // Raises ESearchError without an active data set.
    virtual void CheckDataSet();

private:
    friend class TfrmSearchDlg;
    const TQvUserMessages* Messages() const;

    AnsiString FSearchText;
    TfrmSearchDlg* FDialog = nullptr;
    TQvUserMessages* FDefaultMessages = nullptr;
    TwwDBGrid* m_grid = nullptr;
    AnsiString m_caption = "Search text";
    bool m_caseSensitive = false;
    bool m_wholeWords = false;
    TSearchDirection m_direction = sdForward;
    TSearchOrigin m_origin = soFromCursor;
    TSearchSortFields m_sortFields = sfSortByFieldName;
    bool m_showMessages = true;
    TQvUserIntl* m_userIntl = nullptr;
};

// The find window.
class TfrmSearchDlg : public TForm {
    KW_CLASS(TfrmSearchDlg, TForm)
public:
    void Create(TComponent* owner) override;
    void Destroy() override;

    TLabel* lblText = nullptr;
    TComboBox* cbbText = nullptr;
    TGroupBox* grpOptions = nullptr;
    TQVCheckBox* chkCase = nullptr;
    TQVCheckBox* chkWholeWords = nullptr;
    TGroupBox* grpFields = nullptr;
    TComboBox* cbbFields = nullptr;
    TGroupBox* grpDirection = nullptr;
    TQvRadioButton* rbForward = nullptr;
    TQvRadioButton* rbBackward = nullptr;
    TGroupBox* grpOrigin = nullptr;
    TQvRadioButton* rbCursor = nullptr;
    TQvRadioButton* rbBeginning = nullptr;
    TButton* btnNext = nullptr;
    TButton* btnClose = nullptr;

    // The field names of the listed columns, in list order.
    TStringList* FieldNames() const { return m_fieldNames; }
    // The field of the chosen column (empty beyond the list).
    AnsiString SelectedFieldName() const;
    // The text typed to find.
    AnsiString SearchedText() const;
    TqvSearchDialog* SearchDialog() const { return m_search; }
    TwwDBGrid* SearchGrid() const { return m_grid; }

    // Handlers
    void FormShow(TObject* Sender);
    void FormActivate(TObject* Sender);
    void btnCloseClick(TObject* Sender);
    void btnNextClick(TObject* Sender);
    void cbbTextKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
    void rbBeginningClick(TObject* Sender);
    void cbbFieldsChange(TObject* Sender);

private:
    friend class TqvSearchDialog;
    TStringList* m_fieldNames = nullptr;
    TqvSearchDialog* m_search = nullptr;
    TwwDBGrid* m_grid = nullptr;
};
