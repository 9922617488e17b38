#pragma once
// Document files on the application server: the files attached to the
// documents of a program (ATTACH, their content in ATTACHFILE) and the
// document store the items refer to (DMSDOC, one file per document id and
// revision).
//
// The server object (BRENNIX.Class1, and every daemon connection) answers
// these members for a logged-in session, the work center's way: no Connect
// is needed, and the user and company are the login's.
//
//   ListDocumentFiles(Document)        rows [SeqNo, FileName, FileSize, UserID, AddDate, AddTime]
//                                      in SeqNo order; Empty when the document has none
//   StoreDocumentFile(Document, KeyFields, FileName, Content)
//                                      the new file's SeqNo
//   FetchDocumentFile(Document, SeqNo) [FileName, Content]
//   DeleteDocumentFile(Document, SeqNo) True when the file was there
//   CheckOutDocument(UserID, DocID, Revision)
//                                      [DocName, Content]; Empty when the store has no such
//                                      document
//
// Document is [CompanyID, ProgramID, KeyValues] (the key values joined by
// "||"). The company must be the session's, so no caller reaches another
// company's files; the program must exist, and reading its files needs the
// user's query right in it, storing and deleting them its edit right.
// Content is a byte array. A file name is a plain name (IsPlainFileName),
// which stays inside whatever folder it is written to; a file and a
// document's files together are bounded in size (DocumentFileLimits). Texts
// are in the client's code page, as with every member.
//
// The client's end, TDocumentServerLink, reaches these members where the
// module reaches the server:
//
//   appserver::TDocumentServerLink link("127.0.0.1", 211);   // or the daemon's address
//   Variant rows = link.Server().OleFunction("ListDocumentFiles", VarArrayOf({"DEMO", "KWAT27", keys}));

#include "platform/ole/ComObj.h"
#include "platform/rtl/Variants.h"

#include <cstdint>
#include <string_view>

class TSocketConnection;

namespace appserver {

// The bounds on the files the server keeps, in bytes.
struct DocumentFileLimits {
    std::int64_t PerFile = std::int64_t{8} << 20;
    // All files of one document together.
    std::int64_t PerDocument = std::int64_t{32} << 20;
};
// The bounds every session of this process applies from now on.
void SetDocumentFileLimits(DocumentFileLimits limits);
DocumentFileLimits CurrentDocumentFileLimits();

// The longest file name, in bytes of UTF-8: what one name may take on the
// local file system.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// Whether utf8 names a file without naming a folder: not empty, at most
// kMaxFileNameBytes, no folder separator ('/', '\\') or drive (':'), no
// control character (NUL among them) and none that Windows refuses in a name
// (*?"<>|), not "." or "..", no blank or dot at its end and no blank at its
// start. Such a name, joined to a folder, stays in it.
bool IsPlainFileName(std::string_view utf8);

// Adds the members above to the server object's member table.
void AddDocumentFileMembers(TAutoMemberTable& table);

// A client's line to the server for the document members: at the
// in-process address ("127.0.0.1") the server object of this process
// (BRENNIX.Class1, which logs in with the process's session token), at any
// other a connection of its own to the daemon, which presents the same token.
// Raises what creating the object or opening the connection raises.
class TDocumentServerLink {
public:
    TDocumentServerLink(const AnsiString& address, int port);
    ~TDocumentServerLink();
    TDocumentServerLink(const TDocumentServerLink&) = delete;
    TDocumentServerLink& operator=(const TDocumentServerLink&) = delete;

    Variant& Server() { return m_server; }

private:
    TSocketConnection* m_connection = nullptr;
    Variant m_server;
};

} // namespace appserver
