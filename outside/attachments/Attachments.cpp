/*
 * Lets a user list, add, save and delete the files attached to one document, which a server keeps.
 * An automation caller creates the registered object, names the document with Init and then calls
 * ShowModal, which connects, compares the session with the names given and runs the window. The
 * window keeps the list as last read in m_files, whose order matches the rows of the list box, and
 * reads it anew after an add or a delete instead of altering it. Its server calls go through
 * Served, which turns a refusal into a message.
 */
#include "outside/attachments/Attachments.h"

#include "outside/appserver/DocumentFiles.h"
#include "outside/workcenter/WorkCenter.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/Dialogs.h"
#include "platform/ui/core/StdDlgs.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace attachments {

namespace {

// Serves both as the name the class is registered under and as the source named in the exceptions
// it raises.
constexpr const char* kProgID = "VadizeC.Class1";
// The code page of the module's texts.
constexpr int kModuleCodePage = 936;

// The literals here are UTF-8 while the window's texts are in the module's code page, so Chinese
// captions and messages pass through this.
AnsiString GB(const char* utf8) { return Utf8ToAnsi(utf8, kModuleCodePage); }

// Throws the same exception type that refused server calls raise, so an automation caller has one
// type to handle.
[[noreturn]] void Refuse(const std::string& text) { throw EOleException(text, E_UNEXPECTED, kProgID); }

// Anything but a one-dimensional array gives an empty vector. Init then refuses it by its count,
// and RefreshFiles shows no files.
std::vector<Variant> Items(const Variant& v)
{
    std::vector<Variant> out;
    if (!VarIsArray(v) || VarArrayDimCount(v) != 1)
        return out;
    // Both bounds are inclusive and taken from the array, so one that does not start at 0 is read
    // in full.
    for (int i = VarArrayLowBound(v, 1); i <= VarArrayHighBound(v, 1); ++i)
        out.push_back(v[i]);
    return out;
}

// Steps at 1024 and 1048576: 1023 gives "1023 B", 1536 gives "1.5 KB" and 1048576 gives "1.0 MB".
// Just below a step the rounding shows, as 1048575 gives "1024.0 KB".
AnsiString SizeText(std::int64_t bytes)
{
    if (bytes < 1024)
        return IntToStr(static_cast<int>(bytes)) + " B";
    if (bytes < 1024 * 1024)
        return FormatFloat("0.0", static_cast<double>(bytes) / 1024) + " KB";
    return FormatFloat("0.0", static_cast<double>(bytes) / (1024 * 1024)) + " MB";
}

} // namespace

// ---------------------------------------------------------------------------
// TAttachmentManager

const TAutoMemberTable& TAttachmentManager::ClassMembers()
{
    // Built once, on the first call, on top of the base class's members. The strings are the names
    // automation callers use, so changing one breaks them.
    static const TAutoMemberTable table = TAutoMembers<TAttachmentManager>(TAutoObject::ClassMembers())
        .Method("Init", &TAttachmentManager::Init)
        .Property("ParentHandle", &TAttachmentManager::ParentHandle, &TAttachmentManager::SetParentHandle)
        .Method("ShowModal", &TAttachmentManager::ShowModal);
    return table;
}

void TAttachmentManager::Init(const Variant& Params)
{
    std::vector<Variant> e = Items(Params);
    if (e.size() != 6)
        Refuse("Init needs [company id, user id, program id, key values, key fields, \"1\"]");
    // The three ids are trimmed, whereas the key values and key fields are passed on exactly as
    // given, blanks included.
    m_companyID = Trim(VarToStr(e[0]));
    m_userID = Trim(VarToStr(e[1]));
    m_programID = Trim(VarToStr(e[2]));
    m_keyValues = VarToStr(e[3]);
    m_keyFields = VarToStr(e[4]);
    // Any text other than "1" opens the window for listing and saving only.
    m_editable = Trim(VarToStr(e[5])) == "1";
    if (m_keyValues.IsEmpty())
        Refuse("Init: the document has no key values");
    // Set last, so that a first Init that is refused leaves ShowModal refusing as well.
    m_initialised = true;
}

int TAttachmentManager::ShowModal()
{
    if (!m_initialised)
        Refuse("ShowModal: Init has not named a document");
    const workcenter::TWorkCenterSettings where = workcenter::WorkCenterSettings();
    // Declared before the form, which keeps a pointer to it: locals are destroyed in reverse
    // order, so the link outlives the window.
    appserver::TDocumentServerLink link(where.Address, where.Port);
    // The window acts for the session's user in the session's company; a
    // document named for anybody else is not shown.
    Variant who = link.Server().OleFunction("WhoAmI");
    // The answer holds the user first and the company second, the reverse of the order in Init's
    // array.
    if (VarToStr(who[0]) != m_userID || VarToStr(who[1]) != m_companyID)
        Refuse("ShowModal: the document is named for another user or company than the session's");
    TOwned<TfrmAttachments> form = MakeOwned<TfrmAttachments>(nullptr);
    // This array of company, program and key values identifies the document in each file call of
    // the window; Setup also takes its heading from items 1 and 2.
    form->Setup(&link, VarArrayOf({m_companyID, m_programID, m_keyValues}), m_keyFields, m_editable);
    return form->ShowModal();
}

// ---------------------------------------------------------------------------
// TfrmAttachments

void TfrmAttachments::Create(TComponent* owner)
{
    inherited::Create(owner);
    SetName("frmAttachments");
    SetCaption(GB("附件"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(460);
    SetClientHeight(300);

    lblDocument = New<TLabel>(this);
    lblDocument->SetName("lblDocument");
    lblDocument->SetParent(this);
    lblDocument->SetAlign(alTop);
    lblDocument->SetHeight(20);

    pnlButtons = New<TPanel>(this);
    pnlButtons->SetName("pnlButtons");
    pnlButtons->SetParent(this);
    pnlButtons->SetHeight(36);
    pnlButtons->SetAlign(alBottom);
    pnlButtons->SetBevelOuter(bvNone);
    pnlButtons->SetCaption("");
    // One row per button; the pointer to the member lets the loop below fill btnAdd and its
    // fellows.
    struct Command {
        TButton** button;
        const char* name;
        const char* caption;
        void (TfrmAttachments::*click)(TObject*);
    };
    const Command commands[] = {
        {&btnAdd, "btnAdd", "新增", &TfrmAttachments::btnAddClick},
        {&btnSave, "btnSave", "另存", &TfrmAttachments::btnSaveClick},
        {&btnDelete, "btnDelete", "删除", &TfrmAttachments::btnDeleteClick},
        {&btnClose, "btnClose", "关闭", nullptr},
    };
    // The buttons start at 108, 196, 284 and 372, so the last ends at 452, 8 short of the client
    // width of 460. A further button or another width needs a new start.
    int left = 108;
    for (const Command& c : commands) {
        TButton* b = New<TButton>(this);
        b->SetName(c.name);
        b->SetParent(pnlButtons);
        b->SetBounds(left, 6, 80, 24);
        b->SetCaption(GB(c.caption));
        if (c.click)
            b->OnClick = MakeEvent(this, c.click);
        *c.button = b;
        left += 88;
    }
    // Close has no click handler: its modal result ends ShowModal, and Cancel lets the Escape key
    // press it.
    btnClose->SetCancel(true);
    btnClose->SetModalResult(mrOk);

    lstFiles = New<TListBox>(this);
    lstFiles->SetName("lstFiles");
    lstFiles->SetParent(this);
    // Takes the room that the label above and the panel below leave free.
    lstFiles->SetAlign(alClient);
    lstFiles->OnClick = MakeEvent(this, &TfrmAttachments::lstFilesClick);

    dlgOpen = New<TOpenDialog>(this);
    dlgOpen->SetName("dlgOpen");
    // Added to the options already set, so the dialog's defaults stay in force.
    dlgOpen->SetOptions(dlgOpen->Options() + TOpenOptions{ofFileMustExist});
    dlgSave = New<TSaveDialog>(this);
    dlgSave->SetName("dlgSave");
    // The dialog asks before an existing file is replaced; btnSaveClick relies on that and
    // overwrites without a question.
    dlgSave->SetOptions(dlgSave->Options() + TOpenOptions{ofOverwritePrompt});
    SetActiveControl(lstFiles);
}

void TfrmAttachments::Setup(appserver::TDocumentServerLink* link, const Variant& document, const AnsiString& keyFields,
    bool editable)
{
    m_link = link;
    m_document = document;
    m_keyFields = keyFields;
    m_editable = editable;
    lblDocument->SetCaption(VarToStr(document[1]) + "  " + VarToStr(document[2]));
    // Comes last, because the reading uses the link and the document, and the buttons' state
    // depends on m_editable.
    RefreshFiles();
}

// Only EOleException is turned into a message; any other exception passes through to the caller.
// Code that uses a result of the call must test the answer first.
template<typename F>
bool TfrmAttachments::Served(F&& call)
{
    try {
        call();
        return true;
    } catch (const EOleException& e) {
        MessageDlg(e.Message(), mtError, {mbOK}, 0);
        return false;
    }
}

void TfrmAttachments::RefreshFiles()
{
    // Emptied before the call, so that after a refusal the window shows no files rather than
    // outdated ones.
    m_files.clear();
    Served([&] {
        // A row holds sequence number, name, size, user, date and time, in that order.
        for (const Variant& row : Items(m_link->Server().OleFunction("ListDocumentFiles", m_document))) {
            TAttachedFile f;
            f.SeqNo = row[0].AsInteger();
            f.FileName = VarToStr(row[1]);
            f.FileSize = row[2].AsInt64();
            f.UserID = VarToStr(row[3]);
            f.AddDate = VarToStr(row[4]);
            f.AddTime = VarToStr(row[5]);
            m_files.push_back(std::move(f));
        }
    });
    lstFiles->Items()->Clear();
    for (const TAttachedFile& f : m_files)
        lstFiles->Items()->Add(f.FileName + "  (" + SizeText(f.FileSize) + ", " + f.UserID + " " + f.AddDate + ")");
    // The first file is selected, or none (-1) when the list is empty; the buttons are then set to
    // match.
    lstFiles->SetItemIndex(m_files.empty() ? -1 : 0);
    UpdateCommands();
}

// The pointer leads into m_files and is invalid once RefreshFiles has run.
const TAttachedFile* TfrmAttachments::Selected() const
{
    const int i = lstFiles->ItemIndex();
    return i >= 0 && i < static_cast<int>(m_files.size()) ? &m_files[i] : nullptr;
}

void TfrmAttachments::UpdateCommands()
{
    btnAdd->SetEnabled(m_editable);
    btnSave->SetEnabled(Selected() != nullptr);
    // Deleting needs both the right to edit and a selection, while saving a copy needs the
    // selection alone.
    btnDelete->SetEnabled(m_editable && Selected() != nullptr);
}

void TfrmAttachments::lstFilesClick(TObject*) { UpdateCommands(); }

void TfrmAttachments::btnAddClick(TObject*)
{
    // The right is tested again here, as the handler is public and can be called without the
    // button.
    if (!m_editable || !dlgOpen->Execute())
        return;
    const std::filesystem::path file = LocalPath(dlgOpen->FileName());
    std::error_code ec;
    // This overload reports failure through ec instead of throwing. The size means nothing then,
    // so ec is tested first below.
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    // A file over the bound is not even read; the server refuses it anyway.
    if (ec || size > static_cast<std::uintmax_t>(appserver::CurrentDocumentFileLimits().PerFile)) {
        MessageDlg(ec ? GB("无法读取文件: ") + dlgOpen->FileName()
                      : GB("文件超过大小限制: ") + dlgOpen->FileName(),
            mtError, {mbOK}, 0);
        return;
    }
    std::ifstream in(file, std::ios::binary);
    // Stream buffer iterators take the bytes as they are, whitespace included. The extra
    // parentheses keep the line from being read as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        MessageDlg(GB("无法读取文件: ") + dlgOpen->FileName(), mtError, {mbOK}, 0);
        return;
    }
    // Only the last part of the path is sent. It goes through UTF-8 into the module's code page,
    // and u8string has its own character type, hence the copy into a std::string.
    const std::u8string base = file.filename().u8string();
    const AnsiString name = Utf8ToAnsi(std::string(base.begin(), base.end()), kModuleCodePage);
    Served([&] {
        m_link->Server().OleFunction("StoreDocumentFile", m_document, m_keyFields, name, VarArrayFromBytes(std::move(bytes)));
    });
    // Read again even after a refusal, so the window shows what the server really holds.
    RefreshFiles();
    // Moves the selection to the last row, or to -1 when the list is empty. RefreshFiles had set
    // the buttons for the first row, so they are updated once more.
    lstFiles->SetItemIndex(static_cast<int>(m_files.size()) - 1);
    UpdateCommands();
}

void TfrmAttachments::btnSaveClick(TObject*)
{
    const TAttachedFile* f = Selected();
    if (!f)
        return;
    // The name proposed is the stored one, which the server keeps plain;
    // where the copy goes is the user's choice.
    dlgSave->SetFileName(f->FileName);
    if (!dlgSave->Execute())
        return;
    Variant answer;
    // Fetched before the target is opened, so a refusal leaves an existing file of that name
    // untouched.
    if (!Served([&] { answer = m_link->Server().OleFunction("FetchDocumentFile", m_document, f->SeqNo); }))
        return;
    // Item 1 of the answer is the content. It is held in a local because the span below only views
    // its bytes.
    const Variant content = answer[1];
    std::span<const std::uint8_t> bytes = content.Bytes();
    std::ofstream out(LocalPath(dlgSave->FileName()), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that could not be opened is reported here too, as writing to a failed stream leaves
    // it failed.
    if (!out)
        MessageDlg(GB("无法写入文件: ") + dlgSave->FileName(), mtError, {mbOK}, 0);
}

void TfrmAttachments::btnDeleteClick(TObject*)
{
    const TAttachedFile* f = Selected();
    if (!m_editable || !f)
        return;
    // Closing the question any other way than with Yes keeps the file.
    if (MessageDlg(GB("确定删除附件 ") + f->FileName + " ?", mtConfirmation, {mbYes, mbNo}, 0) != mrYes)
        return;
    const int seqNo = f->SeqNo;
    Served([&] { m_link->Server().OleFunction("DeleteDocumentFile", m_document, seqNo); });
    // Runs whether or not the server deleted the file, and puts the selection back on the first
    // row.
    RefreshFiles();
}

void RegisterAttachmentManager()
{
    // The factory makes a new manager for each object created, so callers do not share the
    // document that Init names.
    RegisterOleClass(kProgID, []() -> std::shared_ptr<IDispatch> {
        auto manager = CreateAutoObject<TAttachmentManager>();
        manager->SetProgID(kProgID);
        return manager;
    });
}

} // namespace attachments
