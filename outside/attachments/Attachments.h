#pragma once
// VadizeC.Class1: the attachment manager a document form opens for its
// current document. The document's files are kept on the application server
// (outside/appserver/DocumentFiles.h: ATTACH and the files' content, in the
// company of the session); its window, TfrmAttachments, lists them and adds,
// saves and deletes them.
//
// Init takes [company id, user id, program id, key values joined by "||",
// key fields joined by "||", "1"]; the last item "1" lets the user add and
// delete files, anything else only list and save them. The company and user
// must be the session's own. The server is reached where the work center
// reaches it (workcenter::WorkCenterSettings), as the process's logged-in
// user, and every refusal it answers is shown to the user.
//
//   RegisterAttachmentManager();
//   Variant am = CreateOleObject("VadizeC.Class1");
//   am.OleProcedure("Init", VarArrayOf({"DEMO", "admin", "KWAT27", "3401||20240001", "TA001||TA002", "1"}));
//   am.OlePropertySet("ParentHandle", form->Handle());
//   am.OleFunction("ShowModal");

#include "outside/attachments/Forward.h"

#include "platform/ole/ComObj.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/stdctrls/ExtCtrls.h"
#include "platform/ui/stdctrls/StdCtrls.h"

#include <cstdint>
#include <memory>
#include <vector>

class TOpenDialog;
class TSaveDialog;

namespace appserver {
class TDocumentServerLink;
}

namespace attachments {

// One file of the document as the server lists it.
struct TAttachedFile {
    int SeqNo = 0;
    AnsiString FileName;
    std::int64_t FileSize = 0;
    AnsiString UserID;
    AnsiString AddDate;
    AnsiString AddTime;
};

class TAttachmentManager : public TAutoObject {
    KW_AUTO_MEMBERS()
public:
    // Members
    void Init(const Variant& Params);
    // The window handle of the form that opens the manager.
    std::int64_t ParentHandle() const { return m_parentHandle; }
    void SetParentHandle(std::int64_t handle) { m_parentHandle = handle; }
    // Shows the window for the document Init named and answers its modal
    // result. Raises EOleException before Init, for another user or company
    // than the session's, and when the server cannot be reached.
    int ShowModal();

private:
    bool m_initialised = false;
    AnsiString m_companyID;
    AnsiString m_userID;
    AnsiString m_programID;
    AnsiString m_keyValues;
    AnsiString m_keyFields;
    bool m_editable = false;
    std::int64_t m_parentHandle = 0;
};

// The window of the attachment manager: the document's files, and the
// commands on them.
class TfrmAttachments : public TForm {
    KW_CLASS(TfrmAttachments, TForm)
public:
    void Create(TComponent* owner) override;

    // The document whose files the window shows, through link (which must
    // outlive the window); Editable enables adding and deleting.
    void Setup(appserver::TDocumentServerLink* link, const Variant& document, const AnsiString& keyFields,
        bool editable);
    // Reads the document's files from the server again.
    void RefreshFiles();
    const std::vector<TAttachedFile>& Files() const { return m_files; }

    // Handlers
    void btnAddClick(TObject* Sender);
    void btnSaveClick(TObject* Sender);
    void btnDeleteClick(TObject* Sender);
    void lstFilesClick(TObject* Sender);

    TLabel* lblDocument = nullptr;
    TListBox* lstFiles = nullptr;
    TPanel* pnlButtons = nullptr;
    TButton* btnAdd = nullptr;
    TButton* btnSave = nullptr;
    TButton* btnDelete = nullptr;
    TButton* btnClose = nullptr;
    TOpenDialog* dlgOpen = nullptr;
    TSaveDialog* dlgSave = nullptr;

private:
    // The selected file; nullptr when none.
    const TAttachedFile* Selected() const;
    void UpdateCommands();
    // Runs a call to the server; a refusal is shown and answers false.
    template<typename F>
    bool Served(F&& call);

    appserver::TDocumentServerLink* m_link = nullptr;
    Variant m_document;
    AnsiString m_keyFields;
    bool m_editable = false;
    std::vector<TAttachedFile> m_files;
};

// Registers VadizeC.Class1 with the ProgID registry.
void RegisterAttachmentManager();

} // namespace attachments
