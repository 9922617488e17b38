// The client data set's indexes and its filter expression.

#include "platform/db/DBClient.h"

#include "platform/db/DBClient_p.h"
#include "platform/db/DBConsts.h"
#include "platform/db/DBUtils_p.h"
#include "platform/db/FilterExpr_p.h"
#include "platform/rtl/RtlConsts.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Turns the chosen index into the list of key columns behind the view's order, and the filter text
// into a compiled expression. The index is either a named definition or a bare list of fields, and
// setting one clears the other. On an active data set the setters settle a pending edit first,
// then rebuild the keys and resync; on an inactive one they only keep the name for later. Key and
// filter changes both report through ViewSettingsChanged.
std::vector<AnsiString> SplitNames(const AnsiString& names) { return detail::SplitFieldNames(names); }

bool NameListed(const std::vector<AnsiString>& list, const AnsiString& name)
{
    for (const AnsiString& n : list)
        if (SameText(n, name))
            return true;
    return false;
}

} // namespace

using namespace detail;

// ---------------------------------------------------------------------------
// Indexes

void TClientDataSet::BuildIndexKeys()
{
    m_indexKeys.clear();
    m_indexDefsVersion = m_indexDefs->Version();
    // Fields can be looked up only on an open data set or while one is opening, so otherwise the
    // key list stays empty.
    if (!Active() && m_state != dsOpening)
        return;
    AnsiString fields;
    std::vector<AnsiString> desc, ci;
    bool allDesc = false, allCi = false;
    if (!m_indexName.IsEmpty() && !SameText(m_indexName, "DEFAULT_ORDER")) {
        TIndexDef* d = m_indexDefs->Find(m_indexName);
        fields = d->Fields;
        desc = SplitNames(d->DescFields);
        ci = SplitNames(d->CaseInsFields);
        // The option covers the whole index only when no fields are listed for it. With fields A
        // and B, ixDescending alone makes both descend; with B in DescFields, only B does.
        allDesc = d->Options.Contains(ixDescending) && desc.empty();
        allCi = d->Options.Contains(ixCaseInsensitive) && ci.empty();
    } else {
        fields = m_indexFieldNames;
    }
    for (const AnsiString& name : SplitNames(fields)) {
        TField* f = FieldByName(name);
        // The StorageIndex of a calculated or lookup field counts within the calculation buffer,
        // not the row's columns, so it cannot serve as a key column.
        if (f->FieldKind() != fkData && f->FieldKind() != fkInternalCalc)
            DatabaseError("Field '" + name + "' cannot be used in an index", this);
        if (f->DataType() == ftDataSet || f->IsBlob())
            DatabaseError("Field '" + name + "' cannot be used in an index", this);
        TIndexKey k;
        k.Column = f->StorageIndex;
        k.Descending = allDesc || NameListed(desc, name);
        k.CaseInsensitive = allCi || NameListed(ci, name);
        m_indexKeys.push_back(k);
    }
    ViewSettingsChanged();
}

void TClientDataSet::SetIndexName(const AnsiString& v)
{
    if (Active() && !v.IsEmpty() && !SameText(v, "DEFAULT_ORDER"))
        m_indexDefs->Find(v);
    if (Active())
        CheckBrowseMode();
    m_indexName = v;
    m_indexFieldNames = AnsiString();
    if (Active()) {
        // The keys must be rebuilt before Resync, which brings the view up to date with them.
        BuildIndexKeys();
        Resync();
    }
}

void TClientDataSet::SetIndexFieldNames(const AnsiString& v)
{
    if (Active())
        CheckBrowseMode();
    m_indexFieldNames = v;
    m_indexName = AnsiString();
    if (Active()) {
        BuildIndexKeys();
        Resync();
    }
}

void TClientDataSet::AddIndex(const AnsiString& name, const AnsiString& fields, TIndexOptions options,
                              const AnsiString& descFields, const AnsiString& caseInsFields)
{
    if (m_indexDefs->IndexOf(name) >= 0)
        DatabaseError("Duplicate name '" + name + "' in IndexDefs", this);
    TIndexDef* d = m_indexDefs->AddIndexDef();
    d->Name = name;
    d->Fields = fields;
    d->Options = options;
    d->DescFields = descFields;
    d->CaseInsFields = caseInsFields;
    m_indexDefs->Changed();
}

void TClientDataSet::DeleteIndex(const AnsiString& name)
{
    int i = m_indexDefs->IndexOf(name);
    if (i < 0)
        DatabaseError(Format(SIndexNotFound, {name}), this);
    m_indexDefs->Delete(i);
    // Clearing the name also clears the field list, so the data set falls back to no keys instead
    // of looking up a deleted definition.
    if (SameText(m_indexName, name))
        SetIndexName(AnsiString());
}

TField* TClientDataSet::IndexFields(int index) const
{
    if (index < 0 || index >= IndexFieldCount())
        throw EListError(Format(SListIndexError, {index}));
    int storage = m_indexKeys[static_cast<std::size_t>(index)].Column;
    // The kind is tested too because a calculated field may carry the same storage number, say 0,
    // for its place in another buffer.
    for (TField* f : m_fields.List())
        if (f->StorageIndex == storage && (f->FieldKind() == fkData || f->FieldKind() == fkInternalCalc))
            return f;
    return nullptr;
}

void TClientDataSet::CompileFilter()
{
    // No expression means no filter text applies: filtering is off or the text is blank. Compiling
    // needs the store's layout, so a store must be present by then.
    m_filterExpr.reset();
    if (m_filtered && !m_filter.Trim().IsEmpty())
        m_filterExpr = TFilterExpr::Compile(m_filter, Store()->Layout, !m_filterOptions.Contains(foNoPartialCompare));
}

void TClientDataSet::DoFilterChanged()
{
    CheckBrowseMode();
    CompileFilter();
    ViewSettingsChanged();
    First();
}
