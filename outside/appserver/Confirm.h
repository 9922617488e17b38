#pragma once
// Confirming a document on the server: confirm, un-confirm, void and cancel
// void of one head with its body rows, checked and written in one database
// transaction.
//
// The client's commands are only the first line; here the server decides
// for itself, from what it stores and never from what the caller claims:
// the user's right in the document's program (POWER_DATA, following the
// record's creator under right 31), the session's company (a document of
// another company is not found), the document's confirm code and its
// sign-off lock. Only then the head's confirm code, confirmer and confirm
// date and the body rows' confirm codes are written, each row with the next
// save count (FLAG) and the modifier and date stamps, as every save does. A
// check runs the same steps and writes nothing.
//
//   ConfirmOutcome o = ConfirmDocument(session, {"KWAT27", ConfirmAction::Confirm, keys, "20240120"},
//       ConfirmMode::Do);
//   if (!o.Success) show(o.Reason);

#include <string>
#include <vector>

namespace appserver {

class ServerSession;

enum class ConfirmAction {
    Confirm,      // "N" to "Y", the user becomes the confirmer
    Unconfirm,    // "Y" to "N", the confirmer is cleared
    Void,         // "N" to "V"
    CancelVoid,   // "V" to "N"
    // A void or its cancel, whichever the document's code allows; a check
    // only (the request of a void sent for sign-off does not say which).
    VoidOrCancel,
};

enum class ConfirmMode {
    Do,     // check and write
    Check,  // check only; nothing is written
};

struct ConfirmRequest {
    std::string ProgramID;          // the document's program, whose rights apply
    ConfirmAction Action = ConfirmAction::Confirm;
    std::vector<std::string> Keys;  // the head's key values in the program's head key order
    std::string ConfirmDate;        // YYYYMMDD, stored by a confirm (empty keeps the stored date); ignored otherwise
    // The head's save count (FLAG) as the caller's view shows it: when
    // given, a head saved since (another FLAG) is not changed, as a save of
    // that view would not be. Empty: the caller holds no view to guard.
    std::string Flag;
};

// Why a request was refused, as short stable codes (ErrorCode).
inline constexpr const char* kConfirmBadRequest = "REQUEST";  // malformed: keys, action, date
inline constexpr const char* kConfirmNoProgram = "PROGRAM";   // no such program, or it keeps no documents
inline constexpr const char* kConfirmNoRight = "RIGHT";       // the user's rights deny it
inline constexpr const char* kConfirmNotFound = "NOTFOUND";   // no such document in the session's company
inline constexpr const char* kConfirmState = "STATE";         // its confirm code does not allow it
inline constexpr const char* kConfirmSignOff = "SIGNOFF";     // it is locked by its sign-off
inline constexpr const char* kConfirmChanged = "CHANGED";     // saved since the caller's view (another FLAG)
inline constexpr const char* kConfirmDatabase = "DATABASE";   // the database failed; nothing was written

struct ConfirmOutcome {
    bool Success = false;
    std::string ErrorCode;  // one of the codes above; empty on success
    std::string Reason;     // for the user (UTF-8); empty on success
};

// Runs the request for the session's user and company; raises
// EServerRefused when the session is not logged in. Every refusal leaves
// the database as it was.
ConfirmOutcome ConfirmDocument(ServerSession& session, const ConfirmRequest& request, ConfirmMode mode);

} // namespace appserver
