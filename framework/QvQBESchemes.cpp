// TQBEForm: the named query schemes of the user and program, kept on the
// server: the list on the left panel, and saving, opening, renaming and
// deleting a scheme.

#include "framework/QvQBE.h"
#include "framework/QvQBE_p.h"

#include "framework/DocuConditionCF.h"
#include "framework/RadicalCD.h"
#include "framework/RadicalCF.h"

#include "controls/ChkList.h"
#include "controls/ExtPage.h"
#include "host/Brokers.h"
#include "host/LibStrs.h"
#include "platform/db/DBClient.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/Menus.h"

using namespace detail::qbe;

namespace {

// Parts the four cells of a grid row in a stored scheme. LoadScheme steps over it by adding 2, so
// its length and that step go together.
const char* const kSeparatorCRLF = "\r\n";

} // namespace

// ---------------------------------------------------------------------------
// The server's calls

AnsiString TQBEForm::UserID() const
{
    // The cast is null when the owner is no TfrmRadical. That case, and a form without Brokers,
    // gives an empty ID instead of an error.
    auto* f = dynamic_cast<TfrmRadical*>(Owner());
    return f && f->Brokers ? f->Brokers->UserID : AnsiString();
}

AnsiString TQBEForm::ProgramID() const
{
    auto* f = dynamic_cast<TfrmRadical*>(Owner());
    return f && f->Brokers ? f->Brokers->ProgramID : AnsiString();
}

// Captions in the list are in interface form, while names and contents travel to the server in
// database form. Text crosses over here once in each direction.
AnsiString TQBEForm::ToDB(const AnsiString& Text) { return QvConverter->UIToDB(Text).AsString(); }
AnsiString TQBEForm::FromDB(const AnsiString& Text) { return QvConverter->DBToUI(Text).AsString(); }

// Null when the owner is no TfrmRadical or has no data module, so callers test the result before
// using it.
TClientDataSet* TQBEForm::SchemeData() const
{
    auto* f = dynamic_cast<TfrmRadical*>(Owner());
    return f && f->DataModule ? f->DataModule->cdsSaveCondition : nullptr;
}

void TQBEForm::ReloadOwnerConditions()
{
    // The owner's condition menu follows the list.
    if (OnSchemesChanged)
        OnSchemesChanged(this);
}

// On a hit the dataset's cursor stays on the found row. btnOpenClick reads that row and
// lstConditionEdited edits it, so nothing may move the cursor in between.
bool TQBEForm::LocateScheme(const AnsiString& Name)
{
    TClientDataSet* cds = SchemeData();
    if (!cds || !cds->Active())
        return false;
    // The name is converted once and compared in database form, which spares converting the field
    // of every row.
    const AnsiString db = ToDB(Name);
    for (cds->First(); !cds->Eof(); cds->Next())
        if (cds->FieldByName("NCONDITION")->AsString() == db)
            return true;
    return false;
}

// Except is the item being renamed, which must not clash with itself; null compares against the
// whole list. The match is exact, so a caller that wants blanks ignored trims first.
bool TQBEForm::NameTaken(const AnsiString& Name, const TListItem* Except) const
{
    for (int i = 0; i < lstCondition->Items()->Count(); ++i) {
        TListItem* item = lstCondition->Items()->Item(i);
        if (item != Except && item->Caption() == Name)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Schemes

void TQBEForm::SetupSchemeColumns()
{
    // Clearing first keeps a second call from doubling the columns. The first column shows the
    // item's caption, the second the date that LoadSchemeList adds as a subitem.
    lstCondition->Columns()->Clear();
    TListColumn* c = lstCondition->Columns()->Add();
    c->SetCaption(MessageLine(2));
    c->SetAlignment(taRightJustify);
    c = lstCondition->Columns()->Add();
    c->SetCaption(MessageLine(3));
    c->SetAlignment(taLeftJustify);
}

bool TQBEForm::LoadSchemeList()
{
    TClientDataSet* cds = SchemeData();
    auto* f = dynamic_cast<TfrmRadical*>(Owner());
    // These checks come before the list is touched, so a false result leaves the items already
    // shown in place.
    if (!cds || !f || !f->DataModule || VarIsEmpty(f->DataModule->AppServer))
        return false;
    // The list is filled in vsList and then given back the style the user had. Both that style and
    // the matching EndUpdate must be restored on the error path as well.
    const TViewStyle style = lstCondition->ViewStyle();
    lstCondition->Items()->BeginUpdate();
    lstCondition->SetViewStyle(vsList);
    lstCondition->Items()->Clear();
    try {
        // The result of the call is dropped; the rows are read from cds, which is closed and
        // reopened after the call. Keep that order.
        f->DataModule->AppServer.OleFunction("LoadTable", VarAnsiToWide(VarArrayOf({UserID(), ProgramID()}), 936));
        cds->Close();
        cds->Open();
        for (cds->First(); !cds->Eof(); cds->Next()) {
            TListItem* item = lstCondition->Items()->Add();
            item->SetImageIndex(0);
            item->SetCaption(FromDB(cds->FieldByName("NCONDITION")->AsString()));
            const AnsiString date = cds->FieldByName("CREATE_DATE")->AsString();
            // A date that is not a valid YYYYMMDD is shown as stored, so one odd row does not stop
            // the load.
            item->SubItems()->Add(IsValidYYYYMMDD(date) ? DateToStr(YYYYMMDDToDate(date)) : date);
        }
    } catch (const Exception& e) {
        // The control is put back in order before the error goes on to the caller. Items added
        // before the failure stay in the list.
        lstCondition->SetViewStyle(style);
        lstCondition->Items()->EndUpdate();
        throw Exception(e.Message());
    }
    lstCondition->SetViewStyle(style);
    lstCondition->Items()->EndUpdate();
    return true;
}

AnsiString TQBEForm::SchemeContent() const
{
    // The row limit comes first and ends with #7, whichever page follows. A limit of 500 with one
    // condition gives 500, #7, the four cells parted by CRLF, then #8.
    std::string out = cbTopRow->Text().str() + "\x07";
    if (ExtPageControl1->ActivePage() == TabSheet1) {
        for (int row = 1; row < sg1->RowCount(); ++row) {
            // A row with neither field nor value is left out, even if its operator or joining word
            // is filled.
            if (sg1->Cells(kColField, row).IsEmpty() && sg1->Cells(kColValue, row).IsEmpty())
                continue;
            out += sg1->Cells(kColField, row).str() + kSeparatorCRLF + sg1->Cells(kColOperator, row).str()
                + kSeparatorCRLF + sg1->Cells(kColValue, row).str() + kSeparatorCRLF
                + sg1->Cells(kColLogic, row).str() + "\x08";
        }
        return AnsiString(out);
    }
    // The other pages share one layout of four sections parted by #3: head condition, sort list,
    // body check, body condition. A ticked sort item is written as its text, #8, 1, #9.
    out += Memo1->Lines()->Text().str() + "\x03";
    for (int i = 0; i < ListBox2->Items()->Count(); ++i)
        out += ListBox2->Items()->Strings(i).str() + "\x08" + (ListBox2->GetChecked(i) ? "1" : "0") + "\x09";
    out += std::string("\x03") + (chkBody->Checked() ? "1" : "0") + "\x03" + Memo2->Lines()->Text().str();
    return AnsiString(out);
}

// An empty answer from the server means success. Any other answer, or an exception, becomes false,
// so the caller learns that saving failed but not why. An existing name with Replace false is one
// such failure.
bool TQBEForm::SaveScheme(const AnsiString& Name, bool Replace)
{
    auto* f = dynamic_cast<TfrmRadical*>(Owner());
    if (!f || !f->DataModule)
        return false;
    try {
        const AnsiString today = FormatDateTime("yyyymmdd", Date());
        // The page index is stored beside the content because the content does not say which
        // layout it has; LoadScheme gets it back as Page.
        const Variant answer = f->DataModule->AppServer.OleFunction("InsertConTable",
            VarAnsiToWide(VarArrayOf({ToDB(Name), UserID(), today, ProgramID(), ToDB(SchemeContent()),
                              ExtPageControl1->ActivePageIndex(), Replace}),
                936));
        return VarToStr(answer).IsEmpty();
    } catch (const Exception&) {
        return false;
    }
}

// Content comes in database form and is split on its control characters first; the pieces are then
// converted with FromDB. The controls are filled along the way, so a false result can leave the
// page partly changed.
bool TQBEForm::LoadScheme(int Page, const AnsiString& Content)
{
    try {
        ExtPageControl1->SetActivePageIndex(Page);
        const std::string content = Content.str();
        const std::size_t bell = content.find('\x07');
        const std::string top = content.substr(0, bell);
        // Without a #7 the whole text counts as the row limit and the rest is empty.
        std::string rest = bell == std::string::npos ? std::string() : content.substr(bell + 1);
        cbTopRow->SetText(AnsiString(top));
        if (Page == 0) {
            // The grid keeps its heading row and at least one condition row. Clearing row 1 leaves
            // a blank row when the scheme holds no conditions.
            sg1->SetRowCount(2);
            ClearGridRow(1);
            int row = 0;
            std::vector<std::string> parts = Split(rest, '\x08');
            // The #8 behind the last row would otherwise yield one more, empty row.
            if (!parts.empty() && parts.back().empty())
                parts.pop_back();
            for (const std::string& part : parts) {
                // Lines are taken as they stand: an empty cell stays empty
                // and a missing line counts as empty.
                std::vector<std::string> lines;
                std::size_t start = 0;
                // At most three separators are consumed, so the fourth cell takes whatever
                // remains. A part of field, CRLF, operator gives two lines here, and the resize
                // adds two empty ones.
                while (lines.size() < 3) {
                    std::size_t at = part.find(kSeparatorCRLF, start);
                    if (at == std::string::npos)
                        break;
                    lines.push_back(part.substr(start, at - start));
                    start = at + 2;
                }
                lines.push_back(start <= part.size() ? part.substr(start) : std::string());
                lines.resize(4);
                ++row;
                if (row >= sg1->RowCount())
                    sg1->SetRowCount(row + 1);
                // The field is set before the cells, so the stored texts are written last in all
                // four columns.
                SetRowField(row, FromDB(AnsiString(lines[0])));
                for (int c = 0; c < 4; ++c)
                    sg1->SetCells(c, row, FromDB(AnsiString(lines[static_cast<std::size_t>(c)])));
                // A value of blanks alone is stored as empty, because SchemeContent tests with
                // IsEmpty and would count blanks as a value.
                if (Trim(sg1->Cells(kColValue, row)).IsEmpty())
                    sg1->SetCells(kColValue, row, "");
            }
            return true;
        }
        ListBox2->Items()->Clear();
        std::vector<std::string> parts = Split(rest, '\x03');
        // Sections missing from a short content read as empty, which makes the indexes 1 to 3
        // below valid.
        parts.resize(4);
        Memo1->Lines()->SetText(FromDB(AnsiString(parts[0])));
        // Items hold a tab themselves: each is read up to its #8, then its
        // mark up to the next #9.
        const std::string& sort = parts[1];
        std::size_t at = 0;
        // Each pass moves at past one item and never beyond the end. For ab, #8, 1, #9 the #8 is
        // at 2 and the #9 at 4, so at becomes 5, the length, and the loop ends.
        while (!TrimStd(sort.substr(at)).empty()) {
            const std::size_t bs = sort.find('\x08', at);
            const std::string text = sort.substr(at, bs == std::string::npos ? std::string::npos : bs - at);
            std::string mark;
            // An item without its #8 takes all the remaining text and is left unticked.
            if (bs == std::string::npos)
                at = sort.size();
            else {
                const std::size_t tab = sort.find('\x09', bs + 1);
                mark = sort.substr(bs + 1, tab == std::string::npos ? std::string::npos : tab - bs - 1);
                at = tab == std::string::npos ? sort.size() : tab + 1;
            }
            const int index = ListBox2->Items()->Add(FromDB(AnsiString(text)));
            ListBox2->SetChecked(index, TrimStd(mark) == "1");
        }
        chkBody->SetChecked(parts[2] == "1");
        // The tab follows the loaded check explicitly. The body condition is filled in below even
        // when its page is hidden.
        TabSheet3->SetTabVisible(chkBody->Checked());
        Memo2->Lines()->SetText(FromDB(AnsiString(parts[3])));
        return true;
    } catch (const Exception&) {
        return false;
    }
}

void TQBEForm::SetViewStyle(TViewStyle Style, TMenuItem* Item)
{
    lstCondition->Items()->BeginUpdate();
    lstCondition->SetViewStyle(Style);
    lstCondition->Items()->EndUpdate();
    Item->SetChecked(true);
}

void TQBEForm::ViewIconExecute(TObject*) { SetViewStyle(vsIcon, N7); }
void TQBEForm::ViewSmallIconExecute(TObject*) { SetViewStyle(vsSmallIcon, N8); }
void TQBEForm::ViewListExecute(TObject*) { SetViewStyle(vsList, N9); }
void TQBEForm::ViewReportExecute(TObject*) { SetViewStyle(vsReport, N10); }

void TQBEForm::ToolButton1Click(TObject*)
{
    // Each click shows the next style: large icons, small icons, list,
    // report, and round again.
    ToolButton1->SetTag((ToolButton1->Tag() + 1) % 4);
    // The tag has already moved on: from 0 the first click gives 1, small icons, and from 3 it
    // returns to 0, large icons.
    switch (ToolButton1->Tag()) {
    case 0: ViewIconExecute(this); break;
    case 1: ViewSmallIconExecute(this); break;
    case 2: ViewListExecute(this); break;
    default: ViewReportExecute(this); break;
    }
}

void TQBEForm::btnInsertClick(TObject*)
{
    // A tool button takes no focus: moving it to the panel ends an edit in
    // the grid, which keeps the focus when it refuses the value.
    if (pnlCondition->CanFocus())
        pnlCondition->SetFocus();
    if (InGrid())
        return;
    const Variant answer = ShowDocuConditionDialog(this);
    // Element 0 is the name, empty when the dialog was cancelled. Element 1, the wish to replace,
    // may be absent, hence the bound check below.
    const AnsiString name = VarToStr(answer[0]);
    if (name.IsEmpty())
        return;
    const bool replace = VarArrayHighBound(answer, 1) >= 1 && answer[1].AsBoolean();
    if (!SaveScheme(name, replace)) {
        ShowError(1);
        return;
    }
    // The list is reloaded before the owner is told, since its menu follows the list.
    LoadSchemeList();
    ReloadOwnerConditions();
}

void TQBEForm::btnOpenClick(TObject*)
{
    TListItem* item = lstCondition->Selected();
    // LocateScheme also places the cursor on the scheme's row, from which the page and content are
    // read below.
    if (!item || !LocateScheme(item->Caption()))
        return;
    TClientDataSet* cds = SchemeData();
    if (!LoadScheme(cds->FieldByName("ActivePage")->AsInteger(), cds->FieldByName("VCONDITION")->AsString()))
        ShowError(4);
}

void TQBEForm::btnDeleteClick(TObject*)
{
    TListItem* item = lstCondition->Selected();
    auto* f = dynamic_cast<TfrmRadical*>(Owner());
    if (!item || !f || !f->DataModule)
        return;
    if (MessageDlg(MessageLine(5) + item->Caption(), mtConfirmation, {mbYes, mbNo}) != mrYes)
        return;
    // A non-empty answer is the server's error text. It is thrown before the reload, so the list
    // keeps the scheme.
    const AnsiString answer = VarToStr(f->DataModule->AppServer.OleFunction(
        "DeleteConTable", VarAnsiToWide(VarArrayOf({ToDB(item->Caption()), UserID(), ProgramID()}), 936)));
    if (!answer.IsEmpty())
        throw Exception(answer);
    LoadSchemeList();
    ReloadOwnerConditions();
}

// S is the caption about to be taken over, and refusing means writing the old one back into it.
// The checks run from local to remote, so a bad name never reaches the server.
void TQBEForm::lstConditionEdited(TObject*, TListItem* Item, AnsiString& S)
{
    const AnsiString old = Item->Caption();
    auto refuse = [&](int line) {
        ShowError(line);
        S = old;
    };
    if (Trim(S).IsEmpty())
        return refuse(8);
    // A length of 20 still passes; 21 is refused.
    if (S.Length() > 20)
        return refuse(9);
    if (NameTaken(S, Item))
        return refuse(10);
    // An unchanged name passes NameTaken, which skips this item, and ends here without a server
    // call.
    if (S == old)
        return;
    auto* f = dynamic_cast<TfrmRadical*>(Owner());
    if (!f || !f->DataModule)
        return refuse(11);
    const AnsiString answer = VarToStr(f->DataModule->AppServer.OleFunction("ChangeConName",
        VarArrayOf({ToDB(old), UserID(), ProgramID()}), VarArrayOf({ToDB(S), UserID(), ProgramID()})));
    if (!answer.IsEmpty()) {
        // S is reset before the throw, as nothing after the throw would restore the old caption.
        refuse(11);
        throw Exception(answer);
    }
    // The local row takes the new name without a reload; otherwise LocateScheme would not find the
    // scheme by its new caption.
    if (LocateScheme(old)) {
        TClientDataSet* cds = SchemeData();
        cds->Edit();
        cds->FieldByName("NCONDITION")->SetAsString(ToDB(S));
        cds->Post();
    }
    // The owner's menu of schemes follows without being rebuilt.
    if (auto* menu = Owner() ? dynamic_cast<TMenu*>(Owner()->FindComponent("mnCondition")) : nullptr)
        for (int i = 0; i < menu->Items()->Count(); ++i)
            if (TMenuItem* mi = menu->Items()->Items(i); mi->Caption() == old) {
                mi->SetCaption(S);
                break;
            }
}

// The server is asked first; its answer, yes or no, is final. Only an exception or a missing
// Brokers falls back on the captions in the list.
bool TQBEForm::SchemeExists(const AnsiString& Name)
{
    auto* f = dynamic_cast<TfrmRadical*>(Owner());
    if (f && f->Brokers) {
        Variant row;
        try {
            return f->Brokers->CheckValue("DOCUS", "01", VarArrayOf({ToDB(Trim(Name)), UserID(), ProgramID()}), row);
        } catch (const Exception&) {
            // The validator cannot tell: the list the server delivered can.
        }
    }
    return NameTaken(Trim(Name), nullptr);
}
