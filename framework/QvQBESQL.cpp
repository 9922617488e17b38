// TQBEForm: the condition texts, the WHERE and ORDER BY the dialog hands
// back. Every value is quoted or written as an invariant number, and only
// the known operators and AND/OR are ever written.

#include "framework/QvQBE.h"
#include "framework/QvQBE_p.h"

#include "framework/BaseCD.h"
#include "framework/RadicalCF.h"

#include "controls/ChkList.h"
#include "controls/ExtPage.h"
#include "platform/rtl/SysUtils.h"

#include <cctype>
#include <cstdio>

using namespace detail::qbe;

namespace {

// The codes the grid may write; anything else is no operator.
const char* const kKnownCodes[] = {"=", ">=", "<=", ">", "<", "<>", "LLIKE", "RLIKE", "ILIKE", "IN"};

} // namespace

// ---------------------------------------------------------------------------
// The condition texts

AnsiString TQBEForm::OperatorCode(const AnsiString& Text) const
{
    // Turns the shown operator text into its code. A text that matches no display name is tried as
    // a code itself, in any letter case, so "ilike" gives "ILIKE". An empty result makes
    // GridRowToSQL drop the row.
    const AnsiString t = Trim(Text);
    AnsiString code = t;
    for (const auto& [display, c] : FOperators)
        if (display == t) {
            code = c;
            break;
        }
    const std::string upper = Upper(code.str());
    for (const char* known : kKnownCodes)
        if (upper == known)
            return AnsiString(upper);
    return AnsiString();
}

AnsiString TQBEForm::DateTextToSQL(const AnsiString& Text, int DateType, const AnsiString& Separator)
{
    const std::string t = TrimStd(Text.str());
    if (t.empty() || Separator.IsEmpty())
        return AnsiString();
    std::vector<int> parts;
    std::size_t start = 0;
    for (;;) {
        // Cuts the text at each separator: "2024/3/5" gives 2024, 3 and 5. One part that is no
        // whole number makes the whole text no date.
        std::size_t at = t.find(Separator.str(), start);
        int n = 0;
        if (!TryStrToInt(AnsiString(t.substr(start, at == std::string::npos ? std::string::npos : at - start)), n))
            return AnsiString();
        parts.push_back(n);
        if (at == std::string::npos)
            break;
        start = at + Separator.str().size();
    }
    if (parts.size() != 3)
        return AnsiString();
    int y = 0, m = 0, d = 0;
    switch (DateType) {
    case 1: y = parts[0]; m = parts[1]; d = parts[2]; break;
    case 2: m = parts[0]; d = parts[1]; y = parts[2]; break;
    case 3: d = parts[0]; m = parts[1]; y = parts[2]; break;
    // These layouts count years from 1911, so 113 becomes 2024. The limit is tested before the
    // addition, as a huge number would overflow the int.
    case 4: case 5: y = parts[0] > 9999 ? -1 : parts[0] + 1911; m = parts[1]; d = parts[2]; break;
    default: return AnsiString();
    }
    // A year past any calendar's (a huge Republic-of-China year among them)
    // reads as no date rather than overflowing.
    if (parts[DateType == 2 || DateType == 3 ? 2 : 0] > 9999 || y < 0 || m < 0 || d < 0 || m > 99 || d > 99)
        return AnsiString();
    char buffer[32];
    // Month and day are padded to two digits, so "2024/3/5" becomes "20240305".
    std::snprintf(buffer, sizeof buffer, "%d%02d%02d", y, m, d);
    return AnsiString(buffer);
}

AnsiString TQBEForm::GridRowToSQL(int Row) const
{
    // Builds one row's condition with its joining word, such as "A.QTY >= 5 AND". A row that is
    // incomplete, or whose value cannot be converted, gives an empty text, which GridToSQL skips.
    const AnsiString field = Trim(sg1->Cells(kColField, Row));
    const AnsiString op = OperatorCode(sg1->Cells(kColOperator, Row));
    std::string value = sg1->Cells(kColValue, Row).str();
    // Only AND and OR join rows; anything else reads as AND.
    const std::string logic = Upper(TrimStd(sg1->Cells(kColLogic, Row).str())) == "OR" ? "OR" : "AND";
    TRecordInfo* info = FRecordInfos->FindByLabel(field);
    if (field.IsEmpty() || op.IsEmpty() || TrimStd(value).empty() || !info)
        return AnsiString();
    // Looks up the stored code for a shown text: with the item "Open", tab, "1", the text "Open"
    // gives "1". A text not in the list is returned as it stands.
    auto code = [&](const std::string& text) {
        for (int i = 0; i < info->PickList->Count(); ++i) {
            const std::string item = info->PickList->Strings(i).str();
            std::size_t tab = item.find('\t');
            if (tab != std::string::npos && item.substr(0, tab) == text)
                return item.substr(tab + 1);
        }
        return text;
    };
    const std::string o = op.str();
    // An IN value is a list, so its items are looked up one by one further down.
    if (o != "IN")
        value = code(value);
    // The layout used when the owner is not a TfrmRadical.
    int type = 1;
    AnsiString sep = "/";
    if (auto* f = dynamic_cast<TfrmRadical*>(Owner())) {
        type = f->DateType;
        sep = f->DateSeparator;
    }
    if (info->IsDate)
        value = DateTextToSQL(AnsiString(value), type, sep).str();
    else if (info->IsYearMonth && !TrimStd(value).empty())
        value = YearMonthToSQL(AnsiString(value), type, sep).str();
    if (TrimStd(value).empty())
        return AnsiString();
    const bool numeric = IsNumericKind(info->DataType);
    std::string shownOp = o;
    if (o != "IN") {
        if (numeric) {
            // A plain numeric comparison writes the number unquoted, so only text that
            // InvariantNumber accepts may get through. The LIKE forms still quote it, with their
            // percent signs.
            value = InvariantNumber(value);
            if (value.empty())
                return AnsiString();
        }
        if (o == "LLIKE")
            shownOp = "like", value = QuotedStr(AnsiString(value + "%")).str();
        else if (o == "RLIKE")
            shownOp = "like", value = QuotedStr(AnsiString("%" + value)).str();
        else if (o == "ILIKE")
            shownOp = "like", value = QuotedStr(AnsiString("%" + value + "%")).str();
        else if (!numeric)
            value = QuotedStr(AnsiString(value)).str();
    } else {
        std::string list;
        // Blank items are passed over, as are those of a numeric field that are no numbers: for a
        // text field "a, b,,c" becomes ('a','b','c'). If nothing is left the row is dropped, since
        // an empty pair of brackets is not valid SQL.
        for (const std::string& raw : Split(value, ',')) {
            std::string item = TrimStd(raw);
            if (numeric) {
                item = InvariantNumber(item);
                if (item.empty())
                    continue;
            } else {
                if (item.empty())
                    continue;
                item = QuotedStr(AnsiString(code(item))).str();
            }
            list += (list.empty() ? "" : ",") + item;
        }
        if (list.empty())
            return AnsiString();
        value = "(" + list + ")";
    }
    return Trim(info->Expression + " " + AnsiString(shownOp) + " " + AnsiString(value)) + " " + AnsiString(logic);
}

AnsiString TQBEForm::GridToSQL() const
{
    // Each row ends in " AND" or " OR" (nothing else is ever written), so
    // its last three characters are the joining word with what precedes it.
    std::string out;
    for (int row = 1; row < sg1->RowCount(); ++row) {
        const std::string r = GridRowToSQL(row).str();
        if (r.size() < 3)
            continue;
        out += " (" + r.substr(0, r.size() - 3) + ") " + r.substr(r.size() - 3);
    }
    // A row's word joins it to the row after it, so the one behind the last row has nothing to
    // join and is cut off.
    if (out.size() >= 3)
        out.erase(out.size() - 3);
    return AnsiString(out);
}

void TQBEForm::DoCondition()
{
    // Carries the user's entries into the members that GetWhere and its kin hand out. The general
    // page has no sort list, so the ORDER BY is emptied there.
    if (ExtPageControl1->ActivePage() == TabSheet1) {
        FWhere = GridToSQL();
        FOrderBy = "";
        FWhereWithBody = FWhere;
        return;
    }
    if (chkBody->Checked()) {
        // Both texts must be set before BodyCondition is called, because it reads them from the
        // members.
        FWhere = Trim(Memo1->Lines()->Text());
        FBodyWhere = Trim(Memo2->Lines()->Text());
        FWhereWithBody = FWhere;
        if (!FBodyWhere.IsEmpty())
            FWhereWithBody = AnsiString(BodyCondition());
    } else
        FWhere = Memo1->Lines()->Text();
    std::string order;
    for (int i = 0; i < ListBox2->Items()->Count(); ++i) {
        std::string column = TrimStd(AfterTab(ListBox2->Items()->Strings(i).str()));
        // A column that occurs as a whole word in the field expressions is written as it is; any
        // other gets the table alias in front.
        if (TdmBase::FindWholeWord(AnsiString(column), FFieldExpressions) == 0)
            column = FAlias.str() + (FAlias.IsEmpty() ? "" : ".") + column;
        order += column + (ListBox2->GetChecked(i) ? " desc," : " asc,");
    }
    // Takes off the comma behind the last column: "A.X desc,A.Y asc," loses its final character.
    if (!order.empty())
        order.pop_back();
    FOrderBy = AnsiString(order);
}

std::string TQBEForm::BodyCondition() const
{
    const std::vector<std::string> keys = Split(FKeyFields.str(), ',');
    const std::vector<std::string> bodyKeys = Split(FBodyKeyFields.str(), ',');
    const std::string headDot = FAlias.IsEmpty() ? "" : ".";
    const std::string bodyDot = FBodyTable.IsEmpty() ? "" : ".";
    std::string links;
    // Pairs head and body keys by position. With head A, body B and the key K1 this gives "
    // (A.K1=B.K1) and "; the last "and" leads into the body condition in the subquery below.
    for (std::size_t i = 0; i < keys.size(); ++i)
        links += " (" + FAlias.str() + headDot + TrimStd(keys[i]) + "=" + FBodyTable.str() + bodyDot
            + (i < bodyKeys.size() ? TrimStd(bodyKeys[i]) : std::string()) + ")" + " and ";
    std::string prefix;
    if (auto* f = dynamic_cast<TfrmRadical*>(Owner()); f && !f->OmitDatabasePrefix) {
        // The database name goes into the text as a name: anything but a
        // plain identifier is left out.
        const std::string db = f->DatabaseID.str();
        // An empty name is not plain either, so the table is then written without a database.
        bool plain = !db.empty();
        for (char c : db)
            plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
        if (plain)
            prefix = db + "..";
    }
    // The table name is repeated as its own alias, so that the links above, which use the bare
    // name, still hold when the database prefix is there.
    const std::string sub = " select count(*) FROM " + prefix + FBodyTable.str() + " " + FBodyTable.str()
        + FBodyJoin.str() + " where " + links + " ( " + FBodyWhere.str() + " ) ";
    // Keeps the head rows with at least one matching body row. The brackets around the head
    // condition stop an OR inside it from binding more loosely than the "and" that follows.
    return (FWhere.IsEmpty() ? std::string() : "(" + FWhere.str() + ")" + " and ") + " (" + sub + ") > 0 ";
}

AnsiString TQBEForm::GetWhere() const
{
    // The general page never has the body part.
    if (ExtPageControl1->ActivePage() != TabSheet1 && chkBody->Checked())
        return FWhereWithBody;
    return FWhere;
}
