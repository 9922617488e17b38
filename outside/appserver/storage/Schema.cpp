/*
 * Defines the database tables in one list, writes their CREATE TABLE statements for SQLite and
 * PostgreSQL, and creates or upgrades a stored schema from them. Short text specs are parsed into
 * table definitions once, at the first call of SchemaTables, and creation, look-ups and upgrades
 * then read that shared list. The list is in creation order, so a table stands after the tables it
 * refers to. A new database gets the whole list and the current version number; an older one
 * passes through the steps from its stored version on, the number being raised after each step.
 * Both run in the caller's transaction, or in one of their own when none is open.
 */
#include "outside/appserver/storage/Schema.h"

#include "platform/rtl/Assert.h"

#include <cctype>
#include <cstdio>
#include <iterator>
#include <optional>
#include <stdexcept>

namespace appserver {

namespace {

// Cuts the text at the separator, trims white space from each item and drops empty ones. An empty
// text therefore gives an empty list, which is how a table without a key gets no key columns.
std::vector<std::string> SplitList(std::string_view text, char sep)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    // When no separator is left, end becomes the text's size and start goes one past it, which
    // ends the loop. A start equal to the size is still allowed: it follows a trailing separator
    // and yields an empty item, which is dropped.
    while (start <= text.size()) {
        std::size_t end = text.find(sep, start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view item = text.substr(start, end - start);
        while (!item.empty() && std::isspace(static_cast<unsigned char>(item.front())))
            item.remove_prefix(1);
        while (!item.empty() && std::isspace(static_cast<unsigned char>(item.back())))
            item.remove_suffix(1);
        if (!item.empty())
            out.emplace_back(item);
        start = end + 1;
    }
    return out;
}

// Only the first character of the kind selects the type, and the digits after C are the size:
// "C20" gives Text with size 20. A C without a number makes std::stoi throw; an empty or unknown
// kind throws std::logic_error.
ColumnDef ParseKind(std::string name, std::string_view kind)
{
    ColumnDef c{std::move(name), ColumnKind::Text, 0};
    switch (kind.empty() ? '?' : kind[0]) {
    case 'C': c.Kind = ColumnKind::Text; c.Size = std::stoi(std::string(kind.substr(1))); break;
    // A date is kept as text of eight characters, so TypeName makes it VARCHAR(8).
    case 'D': c.Kind = ColumnKind::Date; c.Size = 8; break;
    case 'N': c.Kind = ColumnKind::Number; break;
    case 'I': c.Kind = ColumnKind::Integer; break;
    case 'M': c.Kind = ColumnKind::Memo; break;
    case 'B': c.Kind = ColumnKind::Blob; break;
    default: throw std::logic_error("bad column kind for " + c.Name);
    }
    return c;
}

// Reads a column list such as "TA001 C4, TA004 D, TA031-TA033 N": a name (or
// a range of names that differ only in their trailing number) and a kind:
// C<size> text, D date, N number, I integer, M memo, B blob.
std::vector<ColumnDef> Columns(std::string_view spec)
{
    // Columns come out in the order of the spec, which is also their order in the CREATE TABLE
    // statement.
    std::vector<ColumnDef> out;
    for (const std::string& item : SplitList(spec, ',')) {
        std::size_t blank = item.find(' ');
        std::string names = item.substr(0, blank);
        // The kind starts right after the first blank, so exactly one blank may stand between name
        // and kind: a second one would become the kind's first character and be refused.
        std::string kind = item.substr(blank + 1);
        std::size_t dash = names.find('-');
        if (dash == std::string::npos) {
            out.push_back(ParseKind(names, kind));
            continue;
        }
        // Both ends of a range must be written in full with the same prefix, because the last name
        // is cut at the length of the first one's prefix. For "TA031-TA033" the trailing digits
        // number 3, the prefix is "TA", and the loop runs from 31 to 33.
        std::string first = names.substr(0, dash), last = names.substr(dash + 1);
        std::size_t digits = 0;
        while (digits < first.size() && std::isdigit(static_cast<unsigned char>(first[first.size() - 1 - digits])))
            ++digits;
        std::string prefix = first.substr(0, first.size() - digits);
        int from = std::stoi(first.substr(prefix.size()));
        int to = std::stoi(last.substr(prefix.size()));
        for (int n = from; n <= to; ++n) {
            char buf[16];
            // Pads with zeros to the width of the first name's number, so 31 becomes "031" again
            // and the column is TA031, not TA31.
            std::snprintf(buf, sizeof buf, "%0*d", static_cast<int>(digits), n);
            out.push_back(ParseKind(prefix + buf, kind));
        }
    }
    return out;
}

// Audit and user-defined fields of the document levels.
constexpr std::string_view kAudit =
    "COMPANY C10, CREATOR C10, USR_GROUP C10, CREATE_DATE C17, MODIFIER C10, MODI_DATE C17, FLAG N";
// Expands to 24 columns: UDF01 to UDF12 as text and UDF51 to UDF62 as numbers.
constexpr std::string_view kUdf = "UDF01-UDF12 C255, UDF51-UDF62 N";

// Builds a definition from its specs. The key names are not checked against the columns here; a
// misspelt one only shows when the database refuses the statement. The caption stays in the
// program and is not written to the database.
TableDef Table(std::string name, std::string caption, std::string_view columns, std::string_view key = {},
    std::vector<ForeignKeyDef> fks = {})
{
    return TableDef{std::move(name), std::move(caption), Columns(columns), SplitList(key, ','), std::move(fks)};
}

// Builds a document table: the caller gives the columns and keys without the company, and this
// adds COMPANY to the keys and the audit and user-defined columns to the end. QMSTA, for example,
// ends up keyed by COMPANY, TA001, TA002, TA003, TAC04, TA026.
TableDef DocumentTable(std::string name, std::string caption, std::string_view columns, std::string_view key,
    std::vector<ForeignKeyDef> fks = {})
{
    TableDef t = Table(std::move(name), std::move(caption), columns, key, std::move(fks));
    // Documents are numbered within their company: its key leads every
    // document key, so one company's numbers neither collide with another's
    // nor tell anything about them, and a nested row belongs to a document
    // of its own company.
    t.PrimaryKey.insert(t.PrimaryKey.begin(), "COMPANY");
    // Foreign key columns pair with the referenced ones by position, so COMPANY has to go to the
    // same place in both lists.
    for (ForeignKeyDef& fk : t.ForeignKeys) {
        fk.Columns.insert(fk.Columns.begin(), "COMPANY");
        fk.RefColumns.insert(fk.RefColumns.begin(), "COMPANY");
    }
    // The COMPANY column that the keys now name comes from kAudit, so a document table cannot do
    // without this step.
    for (auto* extra : {&kAudit, &kUdf})
        for (auto& c : Columns(*extra))
            t.Columns.push_back(std::move(c));
    return t;
}

// Lists the tables with each parent before its children, because CreateSchema creates them in this
// order and PostgreSQL refuses a reference to a table that does not exist yet. A changed
// definition reaches only databases whose table is created or rebuilt afterwards; existing ones
// need a further step in UpgradeSchema.
std::vector<TableDef> MakeTables()
{
    std::vector<TableDef> t;

    // The inspection document.
    t.push_back(DocumentTable("QMSTA", "inspection head",
        "TA001 C4, TA002 C11, TA003 C4, TAC04 C4, TA026 C4, TA004 D, TA005 D, TA006 C10, TA007-TA009 N, TA010 C20, "
        "TA011 C1, TA012 C1, TA013 N, TA014 C1, TA015 C255, TA016 C4, TA017 C11, TA018 C4, TA019 D, TA020 C10, "
        "TA021 C1, TA022-TA025 N, TA027 C80, TA028 N, TA029 D, TA030 C10, TA031-TA033 N, TA034 C1, TA035 C4, "
        "TA036 C10, TA037 C10, TA038 C1, TA039 C8, TA040 C30, TA041-TA045 N, TAC01-TAC03 N",
        "TA001,TA002,TA003,TAC04,TA026"));
    // The key is the head's key plus TB004. The five columns of the foreign key must stay in the
    // order of QMSTA's key, since they are matched by position and not by name.
    t.push_back(DocumentTable("QMSTB", "inspection items",
        "TB001 C4, TB002 C11, TB003 C4, TBC01 C4, TB014 C4, TB004 C6, TB005 N, TB006 C2, TB007-TB009 N, TB010 C1, "
        "TB011 C1, TB012 C255, TB013 C255, TB015 C1, TB016 C1, TB017 N, TB018 C255, TB019 C1, TB020 N, TB021 N, "
        "TB022 C255, TB023 C1, TB024 C1, TB025 C8, TB026 C30, TB027-TB029 N",
        "TB001,TB002,TB003,TBC01,TB014,TB004",
        {{{"TB001", "TB002", "TB003", "TBC01", "TB014"}, "QMSTA", {"TA001", "TA002", "TA003", "TAC04", "TA026"}}}));
    // Refers to the item and not to the head, so deleting a head removes its items and, through
    // them, their defect reasons.
    t.push_back(DocumentTable("QMSTC", "defect reasons of an inspection item",
        "TC001 C4, TC002 C11, TC003 C4, TCC01 C4, TC008 C4, TC004 C6, TC005 C10, TC006 N, TC007 C255, TC009 C1, "
        "TC010 C8, TC011 C30, TC012-TC014 N",
        "TC001,TC002,TC003,TCC01,TC008,TC004,TC005",
        {{{"TC001", "TC002", "TC003", "TCC01", "TC008", "TC004"}, "QMSTB",
            {"TB001", "TB002", "TB003", "TBC01", "TB014", "TB004"}}}));

    // Host and framework tables.
    t.push_back(Table("ADMMB", "programs",
        "MB001 C20, MB002 C60, MB003 C20, MB004 C40, MB005 C20, MB006 C20, MB007 C20, MB008 C20, MB009 C1, MB010 C1, "
        "MB011 C60, MB012 C20, MB013 C20",
        "MB001"));
    t.push_back(Table("QVZMB", "companies", "MB001 C10, MB002 C60, MB008 C255, MB009 C255, MB010 C60, MB011 C255", "MB001"));
    t.push_back(Table("QVZMA", "users (MA005 holds the password hash, never the password)",
        "MA001 C10, MA002 C30, MA003 C10, MA004 C1, MA005 C160", "MA001"));
    t.push_back(Table("DOCUS", "saved query schemes",
        "NCONDITION C60, CREATOR C10, PROGRAMME C20, CREATE_DATE C8, ActivePage I, VCONDITION M",
        "NCONDITION,CREATOR,PROGRAMME"));
    t.push_back(Table("F2LINK", "links from a user-defined field to a look-up",
        "LK001 C1, LK002 C20, LK003 C4, LK004 C20, LK005 C4", "LK001,LK002,LK003"));
    t.push_back(Table("CMSMF", "currencies and their digits", "MF001 C4, MF002 C20, MF003-MF006 I", "MF001"));
    t.push_back(Table("NUMFD", "number precision per field", "FD001 C20, FD002 C20, FD003 I, FD004 I", "FD001,FD002"));
    t.push_back(Table("ADMTK", "user-defined field definitions", "TK001 C20, TK002 C60, TK003 C1", "TK001"));
    t.push_back(Table("ADMTL", "user-defined field formulas",
        "TL001 C20, TL002 C4, TL003 C20, TL005 C4, TL006 C20, TL010 C1, TL011 I, TL012 C255, TL013 C20", "TL001,TL002"));
    t.push_back(Table("ADMTJ", "user-defined field defaults", "TJ001 C20, TJ002 C4, TJ003 C20, TJ005 C255",
        "TJ001,TJ002,TJ003"));
    t.push_back(Table("ADMMD", "field labels", "MD001 C20, MD002 C20, MD003 C60, MD004 C60", "MD001,MD002"));
    t.push_back(Table("WARRANT", "print formats", "NT001 C20, NT002 C60", "NT001,NT002"));
    // MR011 is part of the key, so several rows may share the same MR001 and MR002.
    t.push_back(Table("ADMMR", "link and sign-off definitions",
        "MR001 C20, MR002 C20, MR003 C20, MR004 C20, MR005 C20, MR006 C20, MR007 C20, MR008 C20, MR009 C4, "
        "MR010 C20, MR011 I",
        "MR001,MR002,MR011"));
    t.push_back(Table("ADMNH", "colour rules", "NH001 C20, NH002 C60, NH003 M", "NH001"));
    t.push_back(Table("ADMMQ", "sign-off settings per document type",
        "MQ001 C20, MQ002 C4, MQ003 C1, MQ004 C1, MQ005 C20, MQ006 C1, MQ007 C1, MQ008 C1", "MQ001,MQ002"));
    t.push_back(Table("ADMMT", "fields passed to the sign-off flow",
        "MT001 C20, MT002 C4, MT003 C4, MT004 C20, MT005 C20, MT006 C30", "MT001,MT002,MT003",
        {{{"MT001", "MT002"}, "ADMMQ", {"MQ001", "MQ002"}}}));
    t.push_back(Table("MLSMC", "web sign-off settings",
        "MC001 C20, MC002 C4, MC006 C1, MC007 C1, MC008 C1, MC009 C1", "MC001,MC002"));
    t.push_back(Table("MLSME", "web sign-off results",
        "ME001 C20, ME002 C20, ME003 C20, ME004 C20, ME005 C20, ME006 C20, ME007 M", "ME001,ME002,ME003,ME004,ME005,ME006"));
    t.push_back(Table("MLJOBQUE", "sign-off job queue", "ML001 C10, ML002 C20, ML003 C255, ML004 C10, ML005 C17, ML006 M",
        "ML001,ML002,ML003"));
    t.push_back(Table("ATTACH", "attachments",
        "Parent C20, CompanyID C10, KeyValues C255, SeqNo I, UserID C10, Type C10, FileName C255, DocID C40, "
        "Revision I, AddDate C8, AddTime C8, KeyFields C255",
        "Parent,CompanyID,KeyValues,SeqNo"));

    // The document files the server keeps. ATTACHFILE holds the content of
    // each attachment, going with its ATTACH row when that is deleted; DMSDOC
    // is the document store the items refer to (INVMB MB020 and MB021), one
    // file per document and revision, checked out into a user's folder.
    t.push_back(Table("ATTACHFILE", "content of an attached file",
        "Parent C20, CompanyID C10, KeyValues C255, SeqNo I, FileSize I, Content B", "Parent,CompanyID,KeyValues,SeqNo",
        {{{"Parent", "CompanyID", "KeyValues", "SeqNo"}, "ATTACH", {"Parent", "CompanyID", "KeyValues", "SeqNo"}}}));
    // No foreign key leads here from INVMB, so the database itself does not check the document id
    // and revision an item names.
    t.push_back(Table("DMSDOC", "document store: a file by document id and revision",
        "DocID C40, Revision C20, DocName C255, DocType C10, FileSize I, Content B", "DocID,Revision"));

    // The server's own tables: system values, coded messages, rights and
    // settings per user, per-program server data and the look-up catalogue.
    t.push_back(Table("SVRVERSION", "schema version", "VERSION I", "VERSION"));
    t.push_back(Table("SVRSYSVAL", "system values per company", "COMPANY_ID C10, NAME C20, VALUE C255", "COMPANY_ID,NAME"));
    t.push_back(Table("SVRMESSAGE", "coded message texts", "KIND C1, CODE C10, LANG C10, TEXT C255", "KIND,CODE,LANG"));
    // Hangs on QVZMA, so rights can be stored only for an existing user and go when that user is
    // deleted.
    t.push_back(Table("SVRPOWER", "rights of a user in a program",
        "USER_ID C10, PROGRAM_ID C20, POWER_DATA C60, USER_GROUP C10, GROUP_LIST C255, EX_POWER C255",
        "USER_ID,PROGRAM_ID", {{{"USER_ID"}, "QVZMA", {"MA001"}}}));
    t.push_back(Table("SVRPRGDATA", "server data lines of a program", "PROGRAM_ID C20, NAME C20, VALUE M",
        "PROGRAM_ID,NAME"));
    t.push_back(Table("SVRUSERDEF", "user settings",
        "COMPANY_ID C10, USER_ID C10, SCOPE C20, SECTION C60, CONTENT M", "COMPANY_ID,USER_ID,SCOPE,SECTION"));
    t.push_back(Table("SVRUDFFORMULA", "formulas of the user-defined fields' codes (UDFFormula.h)",
        "CODE C20, CAPTION C60, EXPRESSION C255", "CODE"));
    t.push_back(Table("SVRFORMAT", "screen settings", "COMPANY_ID C10, PROGRAM_ID C20, USER_ID C10, CONTENT M",
        "COMPANY_ID,PROGRAM_ID,USER_ID"));
    t.push_back(Table("SVRSIGNOFF", "steps of the documents' sign-off flows",
        "COMPANY_ID C10, PROGRAM_ID C20, KEYS C255, SEQ I, FLOW C20, PASS_NO I, BRANCH_NO I, FLOW_ROLE C30, "
        "REC_TIME C19, REC_PERSON C10, APPROVE_TIME C19, APPROVE_RET C10, APPROVE_PERSON C10",
        "COMPANY_ID,PROGRAM_ID,KEYS,SEQ"));
    t.push_back(Table("SVRLOOKUP", "look-up catalogue: the numbered queries of the validator and the look-up windows",
        "TABLE_CODE C20, QUERY_NO C4, ROUTE C1, SQL_TEXT M, COLUMN_LIST C255, KEY_MAP C60, CAPTION C80",
        "TABLE_CODE,QUERY_NO,ROUTE"));

    // Inspection look-up tables.
    t.push_back(Table("CMSMQ", "document types",
        "MQ001 C4, MQ002 C10, MQ003 C2, MQ004 C30, MQ005 C1, MQ006 C1, MQ007 C1, MQ008 C1", "MQ001"));
    t.push_back(Table("CMSMU", "users allowed to use a document type (none listed: everybody)", "MU001 C4, MU002 C10",
        "MU001,MU002", {{{"MU001"}, "CMSMQ", {"MQ001"}}}));
    // Has no key, so its statement gets no PRIMARY KEY clause, and the database does not enforce
    // the single row.
    t.push_back(Table("QMSMA", "quality settings (one row)", "MA001-MA011 C1"));
    t.push_back(Table("GMPMA", "quality parameters (one row)", "MA001 C10, MA007 C10, MA068 C1, MA069 N"));
    t.push_back(Table("CMSMK", "employees", "MK001 C10, MK002 C10, MK003 C10, MK004 C1", "MK001"));
    t.push_back(Table("CMSMC", "warehouses", "MC001 C10, MC002 C20, MC003 C1", "MC001"));
    t.push_back(Table("CMSNI", "locations of a warehouse", "NI001 C10, NI002 C10, NI003 C30", "NI001,NI002",
        {{{"NI001"}, "CMSMC", {"MC001"}}}));
    t.push_back(Table("INVMB", "items",
        "MB001 C20, MB002 C60, MB003 C60, MB004 C4, MB005 C4, MB006 C4, MB010 C1, MB011 C1, MB030 I, MB077 C6, "
        "MB091 C1, MB145 C1, MB020 C40, MB021 C20",
        "MB001"));
    // Has two parents: a row goes when either its item or its warehouse is deleted, and each of
    // the two references gets an index of its own.
    t.push_back(Table("INVMC", "items per warehouse", "MC001 C20, MC002 C10, MC003 N, MC010 C10", "MC001,MC002",
        {{{"MC001"}, "INVMB", {"MB001"}}, {{"MC002"}, "CMSMC", {"MC001"}}}));
    t.push_back(Table("INVMD", "unit conversions of an item", "MD001 C20, MD002 C4, MD003 N", "MD001,MD002",
        {{{"MD001"}, "INVMB", {"MB001"}}}));
    t.push_back(Table("PURMA", "suppliers and manufacturers", "MA001 C10, MA002 C20, MA003 C60, MA012 C1", "MA001"));
    t.push_back(Table("PURMD", "inspection method per supplier and item", "MD001 C10, MD002 C20, MD003 C1",
        "MD001,MD002"));
    t.push_back(Table("QMSME", "inspection items",
        "ME001 C6, ME002 C30, ME003 C1, ME004 C2, ME005 C255, ME006 C1, ME007 C1, ME008 N, ME009 N", "ME001"));
    // Only MG004 is a foreign key. MG001 may hold ****, for which INVMB need not have a row, so a
    // reference from it would refuse such entries.
    t.push_back(Table("QMSMG", "inspection items of an item (item **** for every item)",
        "MG001 C20, MG004 C6, MG002 C1, MG003 C1, MG005 C2, MG006 C255, MG007 C1, MG008 N, MG009 N, MG010 C255, "
        "MG011 N, MG012 C1, MG013 I",
        "MG001,MG004", {{{"MG004"}, "QMSME", {"ME001"}}}));
    t.push_back(Table("QMSMJ", "inspection plans: level and AQL per defect grade (**** for any)",
        "MJ001 C20, MJ002 C6, MJ003 C4, MJ004 N, MJ005 N, MJ006 N", "MJ001,MJ002"));
    t.push_back(Table("QMSMC", "sampling unit per item (**** for every item)", "MC001 C20, MC002 C1, MC003 C4", "MC001"));
    t.push_back(Table("QMSMI", "formula parameters",
        "MI001 C6, MI002 C20, MI003 C4, MI004 C6, MI005 C10, MI006 C30", "MI001,MI002,MI003,MI004,MI005"));
    t.push_back(Table("QMSMN", "allowed text results of an inspection item and their judgement",
        "MN001 C20, MN002 C6, MN003 C255, MN004 C1", "MN001,MN002,MN003"));
    t.push_back(Table("QMSMH", "defect reasons", "MH001 C10, MH002 C30", "MH001"));

    // Arrivals awaiting inspection and the purchase lines behind them.
    t.push_back(Table("ARVCC", "arrival heads", "CC001 C4, CC002 C11, CC003 D, CC005 C10, CC010 D, CC011 C1",
        "CC001,CC002"));
    // A line needs its arrival head and is deleted with it.
    t.push_back(Table("ARVCD", "arrival lines (CD040 Y: to be inspected)",
        "CD001 C4, CD002 C11, CD003 C4, CD004 C20, CD005 C60, CD006 C60, CD007 C4, CD008 N, CD010 C4, CD011 C11, "
        "CD012 C4, CD016 C10, CD022 C4, CD023 N, CD033 C4, CD035 I, CD038 C4, CD040 C1",
        "CD001,CD002,CD003", {{{"CD001", "CD002"}, "ARVCC", {"CC001", "CC002"}}}));
    t.push_back(Table("PORTD", "purchase order lines", "TD001 C4, TD002 C11, TD003 C4, TD004 C20, TD017 C10, TD025 C1, TD029 C20",
        "TD001,TD002,TD003"));
    return t;
}

// Gives the SQL type of a column. Just the blob differs between the back ends; the other names are
// accepted by both, SQLite deriving a column's affinity from them.
std::string TypeName(const ColumnDef& c, SqlDialect d)
{
    switch (c.Kind) {
    case ColumnKind::Text:
    case ColumnKind::Date: return "VARCHAR(" + std::to_string(c.Size) + ")";
    case ColumnKind::Number: return "DOUBLE PRECISION";
    case ColumnKind::Integer: return "BIGINT";
    case ColumnKind::Memo: return "TEXT";
    case ColumnKind::Blob: return d == SqlDialect::PostgreSQL ? "BYTEA" : "BLOB";
    }
    return "TEXT";
}

// Joins names for a column list, "A, B" for two of them. They go into the statement unquoted,
// since identifiers cannot be bound as parameters; the callers pass names from the table
// definitions.
std::string JoinNames(const std::vector<std::string>& names)
{
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i ? ", " : "") + names[i];
    return out;
}

} // namespace

// Searches in definition order and returns null for an unknown name. The pointer leads into
// Columns, so it is valid only while that vector is unchanged.
const ColumnDef* TableDef::FindColumn(std::string_view name) const
{
    for (const auto& c : Columns)
        if (SameText(c.Name, name))
            return &c;
    return nullptr;
}

// Takes the names from kAudit, the same text the document tables are built from, so the two cannot
// drift apart. The list is built at the first call and kept.
const std::vector<std::string>& AuditFieldNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& c : Columns(kAudit))
            out.push_back(c.Name);
        return out;
    }();
    return names;
}

// The list is built at the first call and stays for the life of the program, so references and
// pointers into it may be kept. A bad column spec makes that first call throw.
const std::vector<TableDef>& SchemaTables()
{
    static const std::vector<TableDef> tables = MakeTables();
    return tables;
}

// Returns null for a name outside the schema; TableOf is the variant for names that must be in it.
const TableDef* FindTable(std::string_view name)
{
    for (const auto& t : SchemaTables())
        if (SameText(t.Name, name))
            return &t;
    return nullptr;
}

// Writes columns, primary key and foreign keys each with a trailing ",\n" and removes the last one
// at the end, so no part needs to know whether another follows. There is no IF NOT EXISTS: running
// the statement for a table that exists fails.
std::string CreateTableStatement(const TableDef& table, SqlDialect dialect)
{
    std::string sql = "CREATE TABLE " + table.Name + " (\n";
    for (const auto& c : table.Columns) {
        // The comparison is exact, so a key part must be spelled in the same case as its column,
        // or the column would miss its NOT NULL. SQLite needs that clause, as it otherwise admits
        // nulls in the parts of such a primary key.
        bool key = false;
        for (const auto& k : table.PrimaryKey)
            key = key || k == c.Name;
        sql += "  " + c.Name + " " + TypeName(c, dialect);
        // SQLite keeps any length in a VARCHAR; the check refuses what
        // PostgreSQL's column refuses, so both back ends store the same.
        if (dialect == SqlDialect::SQLite && (c.Kind == ColumnKind::Text || c.Kind == ColumnKind::Date))
            sql += " CHECK (length(" + c.Name + ") <= " + std::to_string(c.Size) + ")";
        // Key parts are never null; FLAG counts the saves of a record from 0.
        if (key)
            sql += " NOT NULL";
        else if (c.Name == "FLAG")
            sql += " DEFAULT 0";
        sql += ",\n";
    }
    if (!table.PrimaryKey.empty())
        sql += "  PRIMARY KEY (" + JoinNames(table.PrimaryKey) + "),\n";
    // The referenced columns must be the primary key of the parent, or otherwise unique there. The
    // cascade lets the database remove the children when a parent row is deleted.
    for (const auto& fk : table.ForeignKeys) {
        sql += "  FOREIGN KEY (" + JoinNames(fk.Columns) + ") REFERENCES " + fk.RefTable + " (" +
            JoinNames(fk.RefColumns) + ") ON DELETE CASCADE,\n";
    }
    // Cuts the final ",\n", two characters. This relies on at least one column having been
    // written.
    sql.resize(sql.size() - 2);
    return sql + "\n)";
}

namespace {

// Children are found through their parent's key when a parent is deleted or
// a document is read.
void CreateTable(Storage& db, const TableDef& table)
{
    db.ExecuteScript(CreateTableStatement(table, db.Dialect()));
    // The index is named after child and parent, such as QMSTB_QMSTA, so a table can have only one
    // foreign key to the same parent before the names collide. RebuildTables builds the same
    // names.
    for (const auto& fk : table.ForeignKeys) {
        db.ExecuteScript("CREATE INDEX " + table.Name + "_" + fk.RefTable + " ON " + table.Name + " (" +
            JoinNames(fk.Columns) + ")");
    }
}

// For names fixed in this program, where a miss is a programming error and not a condition to
// handle. The reference leads into the shared list.
const TableDef& TableOf(std::string_view name)
{
    const TableDef* t = FindTable(name);
    KW_ASSERT(t, "the table is one of the schema");
    return *t;
}

// Asks the catalogue of the back end. On PostgreSQL only the connection's current schema counts,
// so a table of the same name in another one is not taken for ours.
bool TableExists(Storage& db, std::string_view name)
{
    const char* probe = db.Dialect() == SqlDialect::PostgreSQL
        ? "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema() AND table_name = ?"
        : "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?";
    std::string key(name);
    // PostgreSQL stores unquoted names in lower case, so the catalogue must be asked for "qmsta",
    // not "QMSTA". SQLite keeps the name as it was written and compares it exactly, so there it
    // stays unchanged.
    if (db.Dialect() == SqlDialect::PostgreSQL)
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // COUNT gives one row even when nothing matches, so the first cell can be read directly.
    return db.Query(probe, {key}).Rows.at(0).at(0).AsInt() != 0;
}

// Looks only at the name: a table that exists is left as it is, whatever its columns are.
void CreateTableIfMissing(Storage& db, std::string_view name)
{
    if (!TableExists(db, name))
        CreateTable(db, TableOf(name));
}

// Rebuilds tables in the shape this program gives them, keeping their rows:
// each is made anew beside the old one, the columns both have are copied,
// the old one is dropped and the new one takes its name. Tables that refer
// to one another are rebuilt together, parents first in `names`; the new
// children refer to the new parents, and a rename carries the reference
// along on both back ends.
void RebuildTables(Storage& db, const std::vector<std::string_view>& names)
{
    // Tells whether a reference must lead to a new table. While QMSTB is rebuilt together with
    // QMSTA, QMSTB_NEW has to refer to QMSTA_NEW; a parent outside the group keeps its name. A
    // table that refers to one in the group must be in it too, or PostgreSQL refuses to drop the
    // old parent.
    auto isRebuilt = [&](std::string_view table) {
        for (auto n : names)
            if (SameText(n, table))
                return true;
        return false;
    };
    for (auto name : names) {
        // A copy, because the names are changed below and the shared definition must stay as it
        // is.
        TableDef shadow = TableOf(name);
        shadow.Name += "_NEW";
        for (ForeignKeyDef& fk : shadow.ForeignKeys)
            if (isRebuilt(fk.RefTable))
                fk.RefTable += "_NEW";
        db.ExecuteScript(CreateTableStatement(shadow, db.Dialect()));
        // The condition is never true, so this reads no rows and serves only to learn which
        // columns the old table has.
        SqlResult old = db.Query("SELECT * FROM " + std::string(name) + " WHERE 1 = 0");
        std::vector<std::string> kept;
        // Columns found only in the old table are lost with it, and new ones get their default or
        // null. A key column that the old table lacks, or holds nulls in, makes the insert below
        // fail, since key parts are NOT NULL.
        for (const auto& c : shadow.Columns)
            if (old.ColumnIndex(c.Name) >= 0)
                kept.push_back(c.Name);
        // The columns are named on both sides, so the copy does not depend on their order. Parents
        // come first in the list, so the new parent rows are there before the child rows that
        // refer to them.
        db.Execute("INSERT INTO " + shadow.Name + " (" + JoinNames(kept) + ") SELECT " + JoinNames(kept) + " FROM " +
            std::string(name));
    }
    // Goes backwards, children before parents, because a table that others still refer to cannot
    // simply be dropped. All copies must be finished by now.
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        db.ExecuteScript("DROP TABLE " + std::string(*it));
    for (auto name : names) {
        const TableDef& table = TableOf(name);
        db.ExecuteScript("ALTER TABLE " + table.Name + "_NEW RENAME TO " + table.Name);
        // PostgreSQL names the key after the table it was made with; a later
        // rebuild would collide with that name.
        if (db.Dialect() == SqlDialect::PostgreSQL && !table.PrimaryKey.empty()) {
            db.ExecuteScript("ALTER TABLE " + table.Name + " RENAME CONSTRAINT " + table.Name + "_NEW_pkey TO " +
                table.Name + "_pkey");
        }
        // The indexes are made only now: their names were taken by those of the old tables until
        // these were dropped.
        for (const auto& fk : table.ForeignKeys) {
            db.ExecuteScript("CREATE INDEX " + table.Name + "_" + fk.RefTable + " ON " + table.Name + " (" +
                JoinNames(fk.Columns) + ")");
        }
    }
}

// The steps from each version to the next. A step makes the tables it
// touches as this program defines them, so a later step that changes one of
// them again must accept a table already in its newer shape.
void UpgradeFrom1(Storage& db)
{
    // Documents are keyed within their company.
    RebuildTables(db, {"QMSTA", "QMSTB", "QMSTC"});
}

// From version 2 to 3. A table that is already there keeps its rows. ATTACHFILE refers to ATTACH,
// which must therefore exist.
void UpgradeFrom2(Storage& db)
{
    // The sign-off flows' steps; the document files, which databases made by
    // early builds of version 2 lack.
    for (const char* table : {"ATTACHFILE", "DMSDOC", "SVRSIGNOFF"})
        CreateTableIfMissing(db, table);
}

// From version 3 to 4. The table starts without rows.
void UpgradeFrom3(Storage& db)
{
    // The formulas of the user-defined fields' codes.
    CreateTableIfMissing(db, "SVRUDFFORMULA");
}

} // namespace

// Meant for a database without these tables: the first one that already exists makes it fail.
void CreateSchema(Storage& db)
{
    // Runs inside the caller's transaction when there is one, so that the
    // schema and the data that come with it appear together or not at all.
    std::optional<TransactionGuard> tx;
    // A transaction is opened, and later committed, here only when the caller has none. In the
    // caller's own, the commit is left to the caller.
    if (!db.InTransaction())
        tx.emplace(db);
    for (const auto& table : SchemaTables())
        CreateTable(db, table);
    // Stores the one version row, which the upgrade steps update and StoredSchemaVersion reads.
    db.Execute("INSERT INTO SVRVERSION (VERSION) VALUES (?)", {kSchemaVersion});
    if (tx)
        tx->Commit();
}

// Runs the steps from the given version up to the current one. Version 0, which
// StoredSchemaVersion gives for a database without a version table, is refused, as is a version
// newer than this program knows. The current version passes and changes nothing.
void UpgradeSchema(Storage& db, int fromVersion)
{
    using Step = void (*)(Storage&);
    // The step at index i leads from version i + 1 to i + 2, so the order of the entries matters
    // and new ones go at the end.
    static constexpr Step steps[] = {UpgradeFrom1, UpgradeFrom2, UpgradeFrom3};
    // Raising kSchemaVersion without adding a step stops the build here.
    static_assert(std::size(steps) == kSchemaVersion - 1, "every version needs its step to the next");
    if (fromVersion < 1 || fromVersion > kSchemaVersion)
        throw EDatabaseError("No upgrade from schema version " + std::to_string(fromVersion));
    std::optional<TransactionGuard> tx;
    // One transaction spans the steps that are due. Both back ends include table changes in a
    // transaction, so an error that leaves before Commit does not settle the database between two
    // versions.
    if (!db.InTransaction())
        tx.emplace(db);
    // From version 2, for example, steps[1] runs and 3 is stored, then steps[2] runs and 4 is
    // stored.
    for (int version = fromVersion; version < kSchemaVersion; ++version) {
        steps[version - 1](db);
        // Needs no WHERE, as the table holds a single row.
        db.Execute("UPDATE SVRVERSION SET VERSION = ?", {version + 1});
    }
    if (tx)
        tx->Commit();
}

// Returns 0 when there is no version table. The catalogue is asked first because selecting from a
// missing table is an error, and on PostgreSQL an error would also spoil a transaction the caller
// has open.
int StoredSchemaVersion(Storage& db)
{
    if (!TableExists(db, "SVRVERSION"))
        return 0;
    SqlResult r = db.Query("SELECT MAX(VERSION) FROM SVRVERSION");
    return r.Rows.empty() ? 0 : static_cast<int>(r.Rows[0][0].AsInt());
}

} // namespace appserver
