#pragma once
// VurerC.DMSClass1: the document-management server a form asks for the
// document of an item (F10). The document is kept on the application server
// (its document store, outside/appserver/DocumentFiles.h); CheckOut copies it
// into the user's own folder under the client's data folder,
// UserDataFolder()/dms/<user id>/, and answers the copy's file name.
//
// The server is reached where the work center reaches it
// (workcenter::WorkCenterSettings), as the process's logged-in user.
//
//   RegisterDocumentServer();
//   Variant dms = CreateOleObject("VurerC.DMSClass1"), args = VarArrayOf({"admin", "R", "DOC-P1001", "1", ""}), out;
//   if (dms.OleFunctionRef("CheckOut", {&args, &out}).AsInteger() >= 0) open(VarToStr(out[0]));

#include "outside/docserver/Forward.h"

#include "platform/ole/ComObj.h"

#include <filesystem>

namespace docserver {

// CheckOut's answers other than 0.
enum TCheckOutFailure : int {
    coNoDocument = -1,   // the store has no such document and revision
    coNoSuchMode = -2,   // only "R" (a copy to read) is checked out here
    coNotWritten = -3,   // the user's folder could not take the copy
};

class TDocumentServer : public TAutoObject {
    KW_AUTO_MEMBERS()
public:
    // Args is [user id, mode, document id, revision, ""]; the user must be
    // the session's own. On 0, Out is [the copy's file name (Windows-style)].
    // The server's refusals and a name that cannot be a file name in the
    // folder raise EOleException.
    int CheckOut(const Variant& Args, Variant& Out);
};

// The folder a user's checked-out copies go to; raises EOleException for a
// user id that cannot be a folder name (it would leave the folder's parent).
std::filesystem::path UserDocumentFolder(const AnsiString& userID);

// Registers VurerC.DMSClass1 with the ProgID registry.
void RegisterDocumentServer();

} // namespace docserver
