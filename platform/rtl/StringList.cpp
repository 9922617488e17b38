#include "platform/rtl/StringList.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/RtlConsts.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/StringList_p.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Streams.h"

#include <string>

namespace {


bool IsBlankOrControl(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

// The next character's position (a double-byte character counts as one).
std::size_t NextChar(const std::string& s, std::size_t pos)
{
    return pos + (IsLeadByte(static_cast<unsigned char>(s[pos])) && pos + 1 < s.size() ? 2 : 1);
}

} // namespace

void detail::SetLines(TStrings* strings, const std::vector<std::string>& lines)
{
    TUpdateGuard update(*strings);
    strings->Clear();
    for (const std::string& line : lines)
        strings->Add(AnsiString(line));
}

// TStrings

void TStrings::IndexError(int index)
{
    throw EStringListError(Format(SListIndexError, {index}));
}

void TStrings::Put(int index, const AnsiString& s)
{
    TObject* object = GetObject(index);
    Delete(index);
    InsertObject(index, s, object);
}

TObject* TStrings::GetObject(int) const
{
    return nullptr;
}

void TStrings::PutObject(int, TObject*) {}

int TStrings::CompareStrings(const AnsiString& a, const AnsiString& b) const
{
    return AnsiCompareText(a, b);
}

int TStrings::Add(const AnsiString& s)
{
    int index = Count();
    Insert(index, s);
    return index;
}

int TStrings::AddObject(const AnsiString& s, TObject* object)
{
    int index = Add(s);
    PutObject(index, object);
    return index;
}

void TStrings::InsertObject(int index, const AnsiString& s, TObject* object)
{
    Insert(index, s);
    PutObject(index, object);
}

void TStrings::AddStrings(TStrings* strings)
{
    TUpdateGuard update(*this);
    for (int i = 0; i < strings->Count(); ++i)
        AddObject(strings->Get(i), strings->GetObject(i));
}

void TStrings::Exchange(int index1, int index2)
{
    TUpdateGuard update(*this);
    AnsiString s = Get(index1);
    TObject* object = GetObject(index1);
    Put(index1, Get(index2));
    PutObject(index1, GetObject(index2));
    Put(index2, s);
    PutObject(index2, object);
}

void TStrings::Move(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    TUpdateGuard update(*this);
    AnsiString s = Get(curIndex);
    TObject* object = GetObject(curIndex);
    Delete(curIndex);
    InsertObject(newIndex, s, object);
}

int TStrings::IndexOf(const AnsiString& s) const
{
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(Get(i), s) == 0)
            return i;
    return -1;
}

int TStrings::IndexOfName(const AnsiString& name) const
{
    for (int i = 0; i < Count(); ++i) {
        const std::string line = Get(i).str();
        std::size_t eq = line.find('=');
        if (eq != std::string::npos && CompareStrings(AnsiString(line.substr(0, eq)), name) == 0)
            return i;
    }
    return -1;
}

int TStrings::IndexOfObject(const TObject* object) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetObject(i) == object)
            return i;
    return -1;
}

AnsiString TStrings::Names(int index) const
{
    const std::string line = Get(index).str();
    std::size_t eq = line.find('=');
    return eq == std::string::npos ? AnsiString() : AnsiString(line.substr(0, eq));
}

AnsiString TStrings::Values(const AnsiString& name) const
{
    int index = IndexOfName(name);
    return index < 0 ? AnsiString() : ValueFromIndex(index);
}

void TStrings::SetValues(const AnsiString& name, const AnsiString& value)
{
    int index = IndexOfName(name);
    if (!value.IsEmpty()) {
        if (index < 0)
            index = Add({});
        Put(index, name + "=" + value);
    } else if (index >= 0) {
        Delete(index);
    }
}

AnsiString TStrings::ValueFromIndex(int index) const
{
    // A line without '=' has no value (rather than losing its first byte).
    const std::string line = Get(index).str();
    std::size_t eq = line.find('=');
    return eq == std::string::npos ? AnsiString() : AnsiString(line.substr(eq + 1));
}

void TStrings::SetValueFromIndex(int index, const AnsiString& value)
{
    if (!value.IsEmpty()) {
        if (index < 0)
            index = Add({});
        Put(index, Names(index) + "=" + value);
    } else if (index >= 0) {
        Delete(index);
    }
}

AnsiString TStrings::Text() const
{
    std::string out;
    for (int i = 0; i < Count(); ++i) {
        out += Get(i).str();
        out += "\r\n";
    }
    return AnsiString(std::move(out));
}

void TStrings::SetText(const AnsiString& text)
{
    TUpdateGuard update(*this);
    Clear();
    const std::string& s = text.str();
    std::size_t pos = 0;
    while (pos < s.size()) {
        std::size_t end = s.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = s.size();
        Add(AnsiString(s.substr(pos, end - pos)));
        pos = end;
        if (pos < s.size() && s[pos] == '\r')
            ++pos;
        if (pos < s.size() && s[pos] == '\n')
            ++pos;
    }
}

AnsiString TStrings::QuotedText(char delimiter, char quote) const
{
    if (Count() == 1 && Get(0).IsEmpty())
        return AnsiString(std::string(2, quote));
    std::string out;
    for (int i = 0; i < Count(); ++i) {
        AnsiString item = Get(i);
        const std::string& s = item.str();
        bool needsQuotes = false;
        for (std::size_t p = 0; p < s.size() && !needsQuotes; p = NextChar(s, p))
            needsQuotes = IsBlankOrControl(s[p]) || s[p] == quote || s[p] == delimiter;
        if (i)
            out += delimiter;
        out += needsQuotes ? AnsiQuotedStr(item, quote).str() : s;
    }
    return AnsiString(std::move(out));
}

void TStrings::SetQuotedText(const AnsiString& text, char delimiter, char quote)
{
    const std::string& s = text.str();
    auto skipBlanks = [&](std::size_t& p) {
        while (p < s.size() && s[p] != '\0' && IsBlankOrControl(s[p]))
            ++p;
    };
    TUpdateGuard update(*this);
    Clear();
    std::size_t p = 0;
    skipBlanks(p);
    while (p < s.size()) {
        if (s[p] == quote) {
            const char* at = s.data() + p;
            Add(AnsiExtractQuotedStr(at, quote));
            p = static_cast<std::size_t>(at - s.data());
        } else {
            std::size_t start = p;
            while (p < s.size() && !IsBlankOrControl(s[p]) && s[p] != delimiter)
                p = NextChar(s, p);
            Add(AnsiString(s.substr(start, p - start)));
        }
        skipBlanks(p);
        if (p < s.size() && s[p] == delimiter) {
            ++p;
            skipBlanks(p);
        }
    }
}

AnsiString TStrings::CommaText() const
{
    return QuotedText(',', '"');
}

void TStrings::SetCommaText(const AnsiString& text)
{
    SetQuotedText(text, ',', '"');
}

AnsiString TStrings::DelimitedText() const
{
    return QuotedText(m_delimiter, m_quoteChar);
}

void TStrings::SetDelimitedText(const AnsiString& text)
{
    SetQuotedText(text, m_delimiter, m_quoteChar);
}

void TStrings::BeginUpdate()
{
    if (m_updateCount == 0)
        SetUpdateState(true);
    ++m_updateCount;
}

void TStrings::EndUpdate()
{
    if (--m_updateCount == 0)
        SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

void TStrings::Assign(TPersistent* source)
{
    if (auto* strings = dynamic_cast<TStrings*>(source)) {
        if (strings == this)
            return;
        TUpdateGuard update(*this);
        Clear();
        m_delimiter = strings->m_delimiter;
        m_quoteChar = strings->m_quoteChar;
        AddStrings(strings);
        return;
    }
    inherited::Assign(source);
}

void TStrings::LoadFromFile(const AnsiString& fileName)
{
    TFileStream file;
    file.Create(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&file);
}

void TStrings::LoadFromStream(TStream* stream)
{
    std::int64_t size = stream->Size() - stream->Position();
    std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)), '\0');
    int n = stream->Read(bytes.data(), static_cast<int>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(n));
    SetText(AnsiString(std::move(bytes)));
}

void TStrings::SaveToFile(const AnsiString& fileName) const
{
    TFileStream file;
    file.Create(fileName, fmCreate);
    SaveToStream(&file);
}

void TStrings::SaveToStream(TStream* stream) const
{
    AnsiString text = Text();
    stream->WriteBuffer(text.data(), text.Length());
}

// TStringList

void TStringList::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        IndexError(index);
}

AnsiString TStringList::Get(int index) const
{
    CheckIndex(index);
    return m_items[static_cast<std::size_t>(index)].s;
}

void TStringList::Put(int index, const AnsiString& s)
{
    if (m_sorted)
        throw EStringListError("Operation not allowed on sorted list");
    CheckIndex(index);
    Changing();
    m_items[static_cast<std::size_t>(index)].s = s;
    Changed();
}

TObject* TStringList::GetObject(int index) const
{
    CheckIndex(index);
    return m_items[static_cast<std::size_t>(index)].object;
}

void TStringList::PutObject(int index, TObject* object)
{
    CheckIndex(index);
    Changing();
    m_items[static_cast<std::size_t>(index)].object = object;
    Changed();
}

void TStringList::Insert(int index, const AnsiString& s)
{
    if (m_sorted)
        throw EStringListError("Operation not allowed on sorted list");
    if (index < 0 || index > Count())
        IndexError(index);
    InsertItem(index, s, nullptr);
}

void TStringList::InsertItem(int index, const AnsiString& s, TObject* object)
{
    Changing();
    m_items.insert(m_items.begin() + index, TItem{s, object});
    Changed();
}

void TStringList::Delete(int index)
{
    CheckIndex(index);
    Changing();
    m_items.erase(m_items.begin() + index);
    Changed();
}

void TStringList::Clear()
{
    if (m_items.empty())
        return;
    Changing();
    m_items.clear();
    Changed();
}

int TStringList::CompareStrings(const AnsiString& a, const AnsiString& b) const
{
    return m_caseSensitive ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

int TStringList::Add(const AnsiString& s)
{
    return AddObject(s, nullptr);
}

int TStringList::AddObject(const AnsiString& s, TObject* object)
{
    int index = Count();
    if (m_sorted && Find(s, index)) {
        if (m_duplicates == dupIgnore)
            return index;
        if (m_duplicates == dupError)
            throw EStringListError("String list does not allow duplicates");
        // An accepted duplicate goes after the equal ones already there.
        while (index < Count() && CompareStrings(m_items[static_cast<std::size_t>(index)].s, s) == 0)
            ++index;
    }
    InsertItem(index, s, object);
    return index;
}

void TStringList::Exchange(int index1, int index2)
{
    CheckIndex(index1);
    CheckIndex(index2);
    Changing();
    std::swap(m_items[static_cast<std::size_t>(index1)], m_items[static_cast<std::size_t>(index2)]);
    Changed();
}

int TStringList::IndexOf(const AnsiString& s) const
{
    if (!m_sorted)
        return inherited::IndexOf(s);
    int index = -1;
    return Find(s, index) ? index : -1;
}

bool TStringList::Find(const AnsiString& s, int& index) const
{
    int low = 0, high = Count();
    while (low < high) {
        int mid = (low + high) / 2;
        if (CompareStrings(m_items[static_cast<std::size_t>(mid)].s, s) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    index = low;
    return low < Count() && CompareStrings(m_items[static_cast<std::size_t>(low)].s, s) == 0;
}

void TStringList::Sort()
{
    CustomSort([](TStringList* list, int a, int b) {
        return list->CompareStrings(list->m_items[static_cast<std::size_t>(a)].s,
                                    list->m_items[static_cast<std::size_t>(b)].s);
    });
}

void TStringList::CustomSort(TStringListSortCompare compare)
{
    if (Count() < 2)
        return;
    Changing();
    QuickSort(0, Count() - 1, compare);
    Changed();
}

void TStringList::QuickSort(int left, int right, TStringListSortCompare compare)
{
    // Index-based, as the compare function looks the items up in the list.
    while (left < right) {
        int i = left, j = right, pivot = (left + right) / 2;
        while (i <= j) {
            while (compare(this, i, pivot) < 0)
                ++i;
            while (compare(this, j, pivot) > 0)
                --j;
            if (i <= j) {
                if (i != j) {
                    std::swap(m_items[static_cast<std::size_t>(i)], m_items[static_cast<std::size_t>(j)]);
                    if (pivot == i)
                        pivot = j;
                    else if (pivot == j)
                        pivot = i;
                }
                ++i;
                --j;
            }
        }
        if (left < j)
            QuickSort(left, j, compare);
        left = i;
    }
}

void TStringList::SetSorted(bool sorted)
{
    if (sorted == m_sorted)
        return;
    if (sorted)
        Sort();
    m_sorted = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive)
{
    if (caseSensitive == m_caseSensitive)
        return;
    m_caseSensitive = caseSensitive;
    if (m_sorted)
        Sort();
}

void TStringList::SetUpdateState(bool updating)
{
    if (updating)
        Changing();
    else
        Changed();
}

void TStringList::Changing()
{
    if (UpdateCount() == 0 && OnChanging)
        OnChanging(this);
}

void TStringList::Changed()
{
    if (UpdateCount() == 0 && OnChange)
        OnChange(this);
}
