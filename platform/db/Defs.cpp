/*
 * Holds the lists that describe fields, indexes and parameters. Each list owns its entries through
 * raw pointers: adding creates an entry with New, and clearing or destroying the list frees it, so
 * a pointer handed out by a lookup lasts no longer than its entry. Lookups by name ignore case and
 * take the first match. Assign makes deep copies, with field definitions going down through their
 * child definitions, and the parameter list can also be packed into a Variant array and rebuilt
 * from one.
 */
#include "platform/db/DB.h"

#include "platform/db/DBConsts.h"
#include "platform/rtl/RtlConsts.h"
#include "platform/rtl/SysUtils.h"

namespace {

template<typename T>
void FreeItems(std::vector<T*>& items)
{
    // The pointers left in the vector are dangling once the loop has run, so the clear must follow
    // at once.
    for (T* item : items)
        item->Free();
    items.clear();
}

template<typename T>
T* ItemAt(const std::vector<T*>& items, int index)
{
    // The sign is tested before the cast to size_t, which would turn -1 into a huge index.
    if (index < 0 || index >= static_cast<int>(items.size()))
        throw EListError(Format(SListIndexError, {index}));
    return items[static_cast<std::size_t>(index)];
}

template<typename T>
int IndexOfName(const std::vector<T*>& items, const AnsiString& name)
{
    for (std::size_t i = 0; i < items.size(); ++i)
        if (SameText(items[i]->Name, name))
            return static_cast<int>(i);
    return -1;
}

} // namespace

// ---------------------------------------------------------------------------
// Field definitions

void TFieldDef::Destroy()
{
    FreeAndNil(m_childDefs);
    inherited::Destroy();
}

TFieldDefs* TFieldDef::ChildDefs()
{
    // The child list is made on first request. HasChildDefs tests the pointer instead of calling
    // this, so asking a plain field about children allocates nothing.
    if (!m_childDefs)
        m_childDefs = New<TFieldDefs>();
    return m_childDefs;
}

bool TFieldDef::HasChildDefs() const { return m_childDefs && m_childDefs->Count() > 0; }

void TFieldDef::Assign(TPersistent* source)
{
    auto* src = dynamic_cast<TFieldDef*>(source);
    if (!src) {
        inherited::Assign(source);
        return;
    }
    Name = src->Name;
    DataType = src->DataType;
    Size = src->Size;
    Precision = src->Precision;
    Required = src->Required;
    ReadOnly = src->ReadOnly;
    Hidden = src->Hidden;
    FixedChar = src->FixedChar;
    InternalCalc = src->InternalCalc;
    ProviderFlags = src->ProviderFlags;
    Origin = src->Origin;
    // Children are copied into this definition's own list, never shared, since both sides free
    // theirs in Destroy. A source without children empties a list that exists here but does not
    // create one.
    if (src->HasChildDefs())
        ChildDefs()->Assign(src->m_childDefs);
    else if (m_childDefs)
        m_childDefs->Clear();
}

void TFieldDefs::Destroy()
{
    Clear();
    inherited::Destroy();
}

TFieldDef* TFieldDefs::Items(int index) const { return ItemAt(m_items, index); }

TFieldDef* TFieldDefs::AddFieldDef()
{
    m_items.push_back(New<TFieldDef>());
    return m_items.back();
}

void TFieldDefs::Add(const AnsiString& name, TFieldType type, int size, bool required)
{
    // The check comes before AddFieldDef, so a refused duplicate leaves the list as it was.
    // AddFieldDef itself makes no such check, and its caller must fill in the name.
    if (IndexOf(name) >= 0)
        DatabaseError("Duplicate field name " + ("'" + name + "'"));
    TFieldDef* d = AddFieldDef();
    d->Name = name;
    d->DataType = type;
    d->Size = size;
    d->Required = required;
    d->FixedChar = type == ftFixedChar;
}

TFieldDef* TFieldDefs::FindDef(const AnsiString& name) const
{
    int i = IndexOf(name);
    return i >= 0 ? m_items[static_cast<std::size_t>(i)] : nullptr;
}

TFieldDef* TFieldDefs::Find(const AnsiString& name) const
{
    TFieldDef* d = FindDef(name);
    if (!d)
        DatabaseError(Format(SFieldNotFound, {name}));
    return d;
}

int TFieldDefs::IndexOf(const AnsiString& name) const { return IndexOfName(m_items, name); }

void TFieldDefs::Clear() { FreeItems(m_items); }

void TFieldDefs::Assign(TPersistent* source)
{
    auto* src = dynamic_cast<TFieldDefs*>(source);
    if (!src) {
        inherited::Assign(source);
        return;
    }
    // Clear would free the very entries about to be copied if the list were assigned to itself.
    if (src == this)
        return;
    Clear();
    for (TFieldDef* d : src->m_items)
        AddFieldDef()->Assign(d);
}

// ---------------------------------------------------------------------------
// Index definitions

void TIndexDefs::Destroy()
{
    Clear();
    inherited::Destroy();
}

TIndexDef* TIndexDefs::Items(int index) const { return ItemAt(m_items, index); }

TIndexDef* TIndexDefs::AddIndexDef()
{
    m_items.push_back(New<TIndexDef>());
    Changed();
    return m_items.back();
}

void TIndexDefs::Add(const AnsiString& name, const AnsiString& fields, TIndexOptions options)
{
    if (IndexOf(name) >= 0)
        DatabaseError("Duplicate name '" + name + "' in IndexDefs");
    TIndexDef* d = AddIndexDef();
    d->Name = name;
    d->Fields = fields;
    d->Options = options;
}

TIndexDef* TIndexDefs::FindIndexForFields(const AnsiString& fields) const
{
    // The field lists are compared as whole texts, ignoring case: "A;B" matches "a;b" but neither
    // "B;A" nor "A".
    for (TIndexDef* d : m_items)
        if (SameText(d->Fields, fields))
            return d;
    return nullptr;
}

TIndexDef* TIndexDefs::Find(const AnsiString& name) const
{
    int i = IndexOf(name);
    if (i < 0)
        DatabaseError(Format(SIndexNotFound, {name}));
    return m_items[static_cast<std::size_t>(i)];
}

int TIndexDefs::IndexOf(const AnsiString& name) const { return IndexOfName(m_items, name); }

void TIndexDefs::Delete(int index)
{
    TIndexDef* d = ItemAt(m_items, index);
    // ItemAt has already thrown for a bad index, before anything changed. The entry leaves the
    // list before it is freed, so the list does not hold a dead pointer while Free runs.
    m_items.erase(m_items.begin() + index);
    d->Free();
    Changed();
}

void TIndexDefs::Clear()
{
    FreeItems(m_items);
    Changed();
}

// ---------------------------------------------------------------------------
// Parameters

void TParams::Destroy()
{
    Clear();
    inherited::Destroy();
}

TParam* TParams::Items(int index) const { return ItemAt(m_items, index); }

TParam* TParams::CreateParam(TFieldType type, const AnsiString& name, TParamType paramType)
{
    // No check for duplicates is made here: a second parameter of the same name is appended, and
    // FindParam goes on returning the first.
    TParam* p = New<TParam>();
    p->Name = name;
    p->DataType = type;
    p->ParamType = paramType;
    m_items.push_back(p);
    return p;
}

TParam* TParams::FindParam(const AnsiString& name) const
{
    int i = IndexOfName(m_items, name);
    return i >= 0 ? m_items[static_cast<std::size_t>(i)] : nullptr;
}

TParam* TParams::ParamByName(const AnsiString& name) const
{
    TParam* p = FindParam(name);
    if (!p)
        DatabaseError("Parameter '" + name + "' not found");
    return p;
}

void TParams::Clear() { FreeItems(m_items); }

void TParams::Assign(TPersistent* source)
{
    auto* src = dynamic_cast<TParams*>(source);
    if (!src) {
        inherited::Assign(source);
        return;
    }
    if (src == this)
        return;
    Clear();
    // A copy carries over type, name, kind and value, the same four things that ToVariant packs.
    for (TParam* p : src->m_items)
        CreateParam(p->DataType, p->Name, p->ParamType)->SetValue(p->Value());
}

Variant TParams::ToVariant() const
{
    // An empty list becomes Null, which FromVariant reads back as an empty list because Null is no
    // array.
    if (m_items.empty())
        return Null();
    std::vector<Variant> items;
    // Each parameter becomes an array of four: name, data type, value, parameter kind. FromVariant
    // reads them by these positions, so the order must change in both places together.
    for (TParam* p : m_items)
        items.push_back(VarArrayOf({p->Name, static_cast<int>(p->DataType), p->Value(), static_cast<int>(p->ParamType)}));
    return VarArrayOf(std::span<const Variant>(items));
}

void TParams::FromVariant(const Variant& v)
{
    Clear();
    if (!VarIsArray(v))
        return;
    for (int i = VarArrayLowBound(v, 1); i <= VarArrayHighBound(v, 1); ++i) {
        Variant item = v[i];
        // High bound less low bound is 3 for four elements, so bounds 0 to 3 pass and 0 to 2 are
        // refused. Longer entries pass too, and their extra elements are ignored.
        if (!VarIsArray(item) || VarArrayHighBound(item, 1) - VarArrayLowBound(item, 1) < 3)
            DatabaseError("Invalid parameter list");
        int lo = VarArrayLowBound(item, 1);
        int type = item[lo + 1].AsInteger();
        int ptype = item[lo + 3].AsInteger();
        // The numbers are checked before the casts, so that no value outside the enums gets in.
        // This relies on ftUnknown and ftGuid, and ptUnknown and ptResult, being the ends of their
        // enums.
        if (type < ftUnknown || type > ftGuid || ptype < ptUnknown || ptype > ptResult)
            DatabaseError("Invalid parameter list");
        CreateParam(static_cast<TFieldType>(type), item[lo].AsString(), static_cast<TParamType>(ptype))
            ->SetValue(item[lo + 2]);
    }
}
