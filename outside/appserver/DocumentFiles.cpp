/*
 * Serves the five document members of the server object, each running as one guarded call on the
 * session. AddDocumentFileMembers registers small lambdas; DocumentMember wraps each so that a
 * DocumentFiles is built for the call and storage errors become refusals in neutral words. The
 * attachment methods first pass through Open, which turns the caller's array into a checked
 * DocumentKey, and then run SQL bound to that key; CheckOut reads the separate store under a check
 * of its own. The size bounds are shared by the whole process and are read by Store.
 * TDocumentServerLink is the calling side, choosing between a local object and a socket
 * connection.
 */
#include "outside/appserver/DocumentFiles.h"

#include "outside/appserver/Server.h"
#include "outside/appserver/ServerText_p.h"

#include "platform/db/SocketConnection.h"
#include "platform/db/UserRights.h"
#include "platform/rtl/DateUtils.h"

#include <atomic>
#include <cctype>
#include <functional>
#include <span>

namespace appserver {

using detail::ArrayOf;
using detail::ClientText;
using detail::Elements;
using detail::Trimmed;
using detail::Utf8Of;

namespace {

// Both bounds start from the struct's default members, so the defaults stand in one place. They
// are atomic because one thread may set them while another is storing a file.
std::atomic<std::int64_t> g_perFile{DocumentFileLimits{}.PerFile};
std::atomic<std::int64_t> g_perDocument{DocumentFileLimits{}.PerDocument};

// The key of one document's files, as the session may reach them.
struct DocumentKey {
    std::string CompanyID;
    // In capitals once Open has built the key; it is matched against the Parent column of ATTACH
    // and ATTACHFILE.
    std::string ProgramID;
    std::string KeyValues;
};

// Copies the content out of the Variant, so that Store owns bytes it can move into the insert. An
// array that is not made of bytes passes the first test, and is caught when Bytes() raises
// EVariantError; both cases give the caller the same refusal.
SqlBlob BytesOf(const Variant& content)
{
    if (!content.IsArray())
        throw EServerRefused("StoreDocumentFile: the content is no byte array");
    try {
        std::span<const std::uint8_t> bytes = content.Bytes();
        return SqlBlob(bytes.begin(), bytes.end());
    } catch (const EVariantError&) {
        throw EServerRefused("StoreDocumentFile: the content is no byte array");
    }
}

// Turns a failed conversion into a refusal that carries the member's name, so the caller sees
// which call was wrong and not a bare conversion error.
int SeqNoOf(const Variant& v, const char* member)
{
    try {
        return v.AsInteger();
    } catch (const Exception&) {
        throw EServerRefused(std::string(member) + ": the file number is no number");
    }
}

// Takes what follows the last dot, in capitals: "scan.tar.gz" gives "GZ" and ".hidden" gives
// "HIDDEN". A name without a dot, an extension with another character such as "txt~", or one of
// eleven characters or more gives an empty type. That never refuses the file, since the type is
// only stored beside the name.
std::string TypeOf(const std::string& fileName)
{
    std::size_t dot = fileName.rfind('.');
    std::string type = dot == std::string::npos ? std::string() : Upper(fileName.substr(dot + 1));
    // The column holds ten bytes; an extension of more than plain letters and
    // digits is no type worth keeping.
    for (char c : type)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return {};
    return type.size() > 10 ? std::string() : type;
}

// The members' work for one session.
class DocumentFiles {
public:
    explicit DocumentFiles(ServerSession& session) : m_session(session), m_db(session.Db()) {}

    // The inner join leaves out a row of ATTACH that has no content in ATTACHFILE, so the numbers
    // listed may have gaps. No rows gives an Empty Variant and not an array of length zero, which
    // callers must test before indexing.
    Variant List(const Variant& document)
    {
        const DocumentKey key = Open(document, rightQuery, "ListDocumentFiles");
        SqlResult r = m_db.Query("SELECT a.SeqNo, a.FileName, f.FileSize, a.UserID, a.AddDate, a.AddTime FROM ATTACH a "
                                 "JOIN ATTACHFILE f ON f.Parent = a.Parent AND f.CompanyID = a.CompanyID AND "
                                 "f.KeyValues = a.KeyValues AND f.SeqNo = a.SeqNo "
                                 "WHERE a.Parent = ? AND a.CompanyID = ? AND a.KeyValues = ? ORDER BY a.SeqNo",
            {key.ProgramID, key.CompanyID, key.KeyValues});
        if (r.Empty())
            return Variant();
        std::vector<Variant> rows;
        for (const SqlRow& row : r.Rows)
            rows.push_back(VarArrayOf({Variant(row[0].AsInt()), ClientText(row[1].AsText()), Variant(row[2].AsInt()),
                ClientText(row[3].AsText()), ClientText(row[4].AsText()), ClientText(row[5].AsText())}));
        return ArrayOf(rows);
    }

    // Rights, name, content and the bound for one file are checked before the transaction opens,
    // so a bad request costs no transaction. The sum of the sizes and the next number are read
    // inside it, together with the two inserts that rely on them.
    int Store(const Variant& document, const Variant& keyFields, const Variant& fileName, const Variant& content)
    {
        const DocumentKey key = Open(document, rightEdit, "StoreDocumentFile");
        const std::string name = FileName(fileName, "StoreDocumentFile");
        SqlBlob bytes = BytesOf(content);
        // Taken now because the bytes are moved away in the last insert, which also needs the
        // size.
        const std::int64_t size = static_cast<std::int64_t>(bytes.size());
        // One copy is used for the whole call, so the number in a refusal is the one the file was
        // measured against.
        const DocumentFileLimits limits = CurrentDocumentFileLimits();
        if (size > limits.PerFile)
            throw EServerRefused(ClientText("StoreDocumentFile: the file is larger than " +
                std::to_string(limits.PerFile) + " bytes"));
        TransactionGuard tx(m_db);
        const SqlParams where = {key.ProgramID, key.CompanyID, key.KeyValues};
        SqlResult held = m_db.Query(
            "SELECT COALESCE(SUM(FileSize), 0) FROM ATTACHFILE WHERE Parent = ? AND CompanyID = ? AND KeyValues = ?", where);
        // The bound itself is still allowed: with a bound of 15 and 10 bytes held, a file of 5 is
        // kept and one of 6 is refused. COALESCE makes the sum 0 for a document without files, so
        // the single result row always holds a number.
        if (held.Rows[0][0].AsInt() + size > limits.PerDocument)
            throw EServerRefused(ClientText("StoreDocumentFile: the document's files would take more than " +
                std::to_string(limits.PerDocument) + " bytes"));
        // Numbered after every row of the document, also one the attachment
        // list holds without content here.
        SqlResult last = m_db.Query(
            "SELECT COALESCE(MAX(SeqNo), 0) FROM ATTACH WHERE Parent = ? AND CompanyID = ? AND KeyValues = ?", where);
        // The first file of a document gets 0 + 1 = 1.
        const int seqNo = static_cast<int>(last.Rows[0][0].AsInt()) + 1;
        // Read once, so that the date and the time written below belong to the same moment even
        // around midnight.
        const TDateTime now = Now();
        m_db.Execute("INSERT INTO ATTACH (Parent, CompanyID, KeyValues, SeqNo, UserID, Type, FileName, DocID, Revision, "
                     "AddDate, AddTime, KeyFields) VALUES (?, ?, ?, ?, ?, ?, ?, '', 0, ?, ?, ?)",
            {key.ProgramID, key.CompanyID, key.KeyValues, seqNo, m_session.Who().UserID, TypeOf(name), name,
                FormatDateTime("yyyymmdd", now).str(), FormatDateTime("hh:nn:ss", now).str(),
                Trimmed(Utf8Of(keyFields))});
        // Repeats the four key columns of the ATTACH row exactly, since List and Fetch find the
        // content by joining on all four.
        m_db.Execute("INSERT INTO ATTACHFILE (Parent, CompanyID, KeyValues, SeqNo, FileSize, Content) "
                     "VALUES (?, ?, ?, ?, ?, ?)",
            {key.ProgramID, key.CompanyID, key.KeyValues, seqNo, size, std::move(bytes)});
        tx.Commit();
        return seqNo;
    }

    // Unlike List and CheckOut, a missing file is a refusal here and not an Empty answer. A row of
    // ATTACH without content counts as missing too, because of the join.
    Variant Fetch(const Variant& document, const Variant& seqNo)
    {
        const DocumentKey key = Open(document, rightQuery, "FetchDocumentFile");
        SqlResult r = m_db.Query("SELECT a.FileName, f.Content FROM ATTACH a JOIN ATTACHFILE f ON f.Parent = a.Parent "
                                 "AND f.CompanyID = a.CompanyID AND f.KeyValues = a.KeyValues AND f.SeqNo = a.SeqNo "
                                 "WHERE a.Parent = ? AND a.CompanyID = ? AND a.KeyValues = ? AND a.SeqNo = ?",
            {key.ProgramID, key.CompanyID, key.KeyValues, SeqNoOf(seqNo, "FetchDocumentFile")});
        if (r.Empty())
            throw EServerRefused("FetchDocumentFile: the document has no such file");
        return FileAnswer(r.Rows[0][0].AsText(), r.Rows[0][1]);
    }

    // Content and list row go in one transaction, so a failure between the two statements cannot
    // commit half of the deletion. The answer comes from the ATTACH row alone: a row without
    // content still gives true, and deleting the same number again gives false without raising.
    bool Delete(const Variant& document, const Variant& seqNo)
    {
        const DocumentKey key = Open(document, rightEdit, "DeleteDocumentFile");
        const SqlParams where = {key.ProgramID, key.CompanyID, key.KeyValues, SeqNoOf(seqNo, "DeleteDocumentFile")};
        TransactionGuard tx(m_db);
        m_db.Execute("DELETE FROM ATTACHFILE WHERE Parent = ? AND CompanyID = ? AND KeyValues = ? AND SeqNo = ?", where);
        const bool deleted =
            m_db.Execute("DELETE FROM ATTACH WHERE Parent = ? AND CompanyID = ? AND KeyValues = ? AND SeqNo = ?", where) > 0;
        tx.Commit();
        return deleted;
    }

    // Does not go through Open, because a stored document is named by id and revision and not by
    // company, program and keys. The user id passed in grants nothing; it must only match the
    // login's.
    Variant CheckOut(const Variant& userID, const Variant& docID, const Variant& revision)
    {
        const Identity& who = m_session.Who();
        if (Trimmed(Utf8Of(userID)) != who.UserID)
            throw EServerRefused("CheckOutDocument names another user than the session's own");
        // The store's documents belong to the items that the programs'
        // documents name, and are read from those programs' forms: a user
        // without the right to read in any program reads none of them.
        bool reads = false;
        // Goes through the user's rows for all programs and keeps true once one of them holds the
        // query right. A user without rows leaves it false and is refused.
        for (const SqlRow& row : m_db.Query("SELECT POWER_DATA FROM SVRPOWER WHERE USER_ID = ?", {who.UserID}).Rows)
            reads = reads || HasRight(PowerDataRights(row[0].AsText()), rightQuery);
        if (!reads)
            throw EServerRefused("CheckOutDocument: the user's rights do not allow reading documents");
        SqlResult r = m_db.Query("SELECT DocName, Content FROM DMSDOC WHERE DocID = ? AND Revision = ?",
            {Trimmed(Utf8Of(docID)), Trimmed(Utf8Of(revision))});
        if (r.Empty())
            return Variant();
        return FileAnswer(r.Rows[0][0].AsText(), r.Rows[0][1]);
    }

private:
    // The document the session may reach with the right, or a refusal.
    DocumentKey Open(const Variant& document, int right, const char* member)
    {
        // The checks run from cheap to costly: the shape of the argument, the company and the keys
        // need no query, the program and the rights take one each. Callers rely on this having
        // passed before they use the key in SQL.
        const Identity& who = m_session.Who();
        // Anything but an array becomes an empty list, so the one test of the length refuses it as
        // well.
        std::vector<Variant> e = document.IsArray() ? Elements(document) : std::vector<Variant>();
        if (e.size() != 3)
            throw EServerRefused(std::string(member) + " needs the document as [company id, program id, key values]");
        // Company and program are trimmed and the program is put in capitals, so " kwat27 " finds
        // KWAT27. The key values are left as sent: blanks in them are part of the key and must be
        // the same in every call.
        DocumentKey key{Trimmed(Utf8Of(e[0])), Upper(Trimmed(Utf8Of(e[1]))), Utf8Of(e[2])};
        if (key.CompanyID != who.CompanyID)
            throw EServerRefused(std::string(member) + " names another company than the session's own");
        if (key.KeyValues.empty())
            throw EServerRefused(std::string(member) + ": the document has no key values");
        // Asked before the rights, so that a mistyped program gets its own message and is not
        // reported as a missing right.
        if (m_db.Query("SELECT MB001 FROM ADMMB WHERE MB001 = ?", {key.ProgramID}).Empty())
            throw EServerRefused(ClientText(std::string(member) + ": there is no program " + key.ProgramID));
        SqlResult power = m_db.Query("SELECT POWER_DATA FROM SVRPOWER WHERE USER_ID = ? AND PROGRAM_ID = ?",
            {who.UserID, key.ProgramID});
        // A user without a row for this program takes the same path with an empty text of rights.
        if (!HasRight(PowerDataRights(power.Empty() ? std::string() : power.Rows[0][0].AsText()), right))
            throw EServerRefused(std::string(member) + ": the user's rights in the program do not allow it");
        return key;
    }

    static std::string FileName(const Variant& v, const char* member)
    {
        // An array becomes an empty name, which IsPlainFileName refuses.
        std::string name = v.IsArray() ? std::string() : Utf8Of(v);
        if (!IsPlainFileName(name))
            throw EServerRefused(std::string(member) + ": the file name is no plain file name");
        return name;
    }

    static Variant FileAnswer(const std::string& name, const SqlValue& content)
    {
        // Names were checked when they were stored; one that arrived another
        // way still never reaches a client.
        if (!IsPlainFileName(name))
            throw EServerRefused("The stored file name is no plain file name");
        // Content that is not a blob, NULL among it, is answered as an array of no bytes. This
        // needs a name of its own because the reference below may refer to it until the answer is
        // built.
        const SqlBlob empty;
        const SqlBlob& bytes = content.Type() == SqlType::Blob ? content.AsBlob() : empty;
        return VarArrayOf({ClientText(name), VarArrayFromBytes(std::span<const std::uint8_t>(bytes))});
    }

    // Both references are borrowed from the session; the object is built for one call and must not
    // outlive it.
    ServerSession& m_session;
    Storage& m_db;
};

using Work = std::function<Variant(DocumentFiles& files, std::span<Variant> args)>;

// Builds one table entry. The least and the greatest number of arguments are equal, so the lambdas
// may index their arguments without testing the length; args must therefore match the highest
// index used. The name is copied into a string because the lambda lives on in the table.
TAutoMemberTable::Member DocumentMember(const char* name, int args, Work work)
{
    TAutoMemberTable::Member m;
    m.Name = name;
    m.MinArgs = m.MaxArgs = args;
    m.Get = [work = std::move(work), member = std::string(name)](TAutoObject& self, std::span<Variant> a) -> Variant {
        // Held until the answer is built, and taken before DocumentFiles asks the session for its
        // database. The cast requires that the table belongs to TBrennixServer.
        ServerSession::OneCall one(static_cast<TBrennixServer&>(self).Session());
        DocumentFiles files(static_cast<TBrennixServer&>(self).Session());
        try {
            return work(files, a);
        } catch (const EStorageError& e) {
            // The engine's words (names, values) stay on the server.
            throw EServerRefused(member + (e.Kind() == SqlErrorKind::Constraint
                    ? ": the file does not fit what the server keeps (a key, a name or a size too long)"
                    : ": the database could not answer the request"));
        }
    };
    return m;
}

} // namespace

// Takes effect at the next Store. Files already kept stay, even where they exceed a lowered bound,
// and can still be listed and fetched.
void SetDocumentFileLimits(DocumentFileLimits limits)
{
    g_perFile = limits.PerFile;
    g_perDocument = limits.PerDocument;
}

DocumentFileLimits CurrentDocumentFileLimits() { return {g_perFile.load(), g_perDocument.load()}; }

bool IsPlainFileName(std::string_view name)
{
    // The test for an empty name must come first, since front() and back() below need at least one
    // character.
    if (name.empty() || name.size() > kMaxFileNameBytes || name == "." || name == "..")
        return false;
    if (name.front() == ' ' || name.back() == ' ' || name.back() == '.')
        return false;
    for (char c : name) {
        // Where char is signed, the bytes of a Chinese name are negative and would compare as less
        // than 0x20; the cast keeps them above it, so UTF-8 names pass.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return false;
        switch (c) {
        case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|': return false;
        default: break;
        }
    }
    return true;
}

// The number beside each name is the exact count of arguments its lambda reads. Store and Delete
// return an int and a bool, which are wrapped so that each lambda yields a Variant.
void AddDocumentFileMembers(TAutoMemberTable& table)
{
    table.Add(DocumentMember("ListDocumentFiles", 1, [](DocumentFiles& f, std::span<Variant> a) { return f.List(a[0]); }));
    table.Add(DocumentMember("StoreDocumentFile", 4,
        [](DocumentFiles& f, std::span<Variant> a) { return Variant(f.Store(a[0], a[1], a[2], a[3])); }));
    table.Add(DocumentMember("FetchDocumentFile", 2, [](DocumentFiles& f, std::span<Variant> a) { return f.Fetch(a[0], a[1]); }));
    table.Add(DocumentMember("DeleteDocumentFile", 2,
        [](DocumentFiles& f, std::span<Variant> a) { return Variant(f.Delete(a[0], a[1])); }));
    table.Add(DocumentMember("CheckOutDocument", 3,
        [](DocumentFiles& f, std::span<Variant> a) { return f.CheckOut(a[0], a[1], a[2]); }));
}

// ---------------------------------------------------------------------------
// TDocumentServerLink

TDocumentServerLink::TDocumentServerLink(const AnsiString& address, int port)
{
    // Only this exact text selects the local object, and the port is then unused; "localhost", for
    // one, goes through a socket.
    if (address == "127.0.0.1") {
        m_server = CreateOleObject("BRENNIX.Class1");
        return;
    }
    // Created without an owner, so this object has to free it.
    m_connection = New<TSocketConnection>(nullptr);
    try {
        m_connection->SetAddress(address);
        m_connection->SetPort(port);
        m_connection->Open();
        m_server = m_connection->AppServer();
    } catch (...) {
        // A destructor does not run for an object whose constructor throws, so the connection has
        // to be freed here before the error goes on.
        FreeAndNil(m_connection);
        throw;
    }
}

TDocumentServerLink::~TDocumentServerLink()
{
    // The server reference came from the connection and is let go first, while the connection
    // still exists. For the local object m_connection is null, which FreeAndNil accepts.
    m_server = Variant();
    FreeAndNil(m_connection);
}

} // namespace appserver
