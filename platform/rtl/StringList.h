#pragma once
// TStrings and TStringList: ordered lists of texts, each with an optional
// object, and their textual forms (lines, comma text, NAME=value pairs).
//
// TStrings is the abstract list every Items and Lines property hands out;
// its verbs are written over a handful of override points (Get, Count,
// Insert, Delete...). TStringList keeps the texts itself and adds sorting,
// duplicate handling and change events. Objects are never owned: whoever puts
// an object into a list frees it.
//
//   TStringList* values = New<TStringList>();
//   values->SetText(serverData);                 // "USER_GROUP=A\r\nMAX_RECORD=40"
//   AnsiString group = values->Values("user_group");
//   values->SetValues("MAX_RECORD", "");         // removes the line
//   values->Free();
//
// Texts are code-page bytes; comparisons ignore letter case unless the list
// is CaseSensitive and never split a double-byte character.

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Events.h"

#include <vector>

class TStream;

class TStrings : public TPersistent {
    KW_CLASS(TStrings, TPersistent)
public:
    void Create() {}

    // Override points
    virtual int Count() const = 0;
    virtual AnsiString Get(int index) const = 0;
    // Replaces a line, keeping its object.
    virtual void Put(int index, const AnsiString& s);
    virtual TObject* GetObject(int index) const;
    virtual void PutObject(int index, TObject* object);
    // index may equal Count() (append).
    virtual void Insert(int index, const AnsiString& s) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    // 0 when equal; the order the list sorts and searches by (letter case
    // ignored here).
    virtual int CompareStrings(const AnsiString& a, const AnsiString& b) const;

    // Lines and objects
    AnsiString Strings(int index) const { return Get(index); }
    void SetStrings(int index, const AnsiString& s) { Put(index, s); }
    TObject* Objects(int index) const { return GetObject(index); }
    void SetObjects(int index, TObject* object) { PutObject(index, object); }
    virtual int Add(const AnsiString& s);
    virtual int AddObject(const AnsiString& s, TObject* object);
    void Append(const AnsiString& s) { Add(s); }
    void InsertObject(int index, const AnsiString& s, TObject* object);
    virtual void AddStrings(TStrings* strings);
    virtual void Exchange(int index1, int index2);
    virtual void Move(int curIndex, int newIndex);
    // -1 when absent.
    virtual int IndexOf(const AnsiString& s) const;
    int IndexOfName(const AnsiString& name) const;
    int IndexOfObject(const TObject* object) const;

    // NAME=value lines. Names(i) is '' for a line without '='.
    AnsiString Names(int index) const;
    // '' when there is no such name.
    AnsiString Values(const AnsiString& name) const;
    // Replaces or adds the line; an empty value deletes it.
    void SetValues(const AnsiString& name, const AnsiString& value);
    AnsiString ValueFromIndex(int index) const;
    void SetValueFromIndex(int index, const AnsiString& value);

    // Textual forms
    // Every line followed by CR LF.
    virtual AnsiString Text() const;
    // One line per CR, LF or CR LF; a last line without a break counts too.
    virtual void SetText(const AnsiString& text);
    // Items separated by commas; an item holding a blank, a control
    // character, a comma or a quote is double-quoted with its quotes doubled.
    // Reading splits at commas and at blanks outside quotes.
    AnsiString CommaText() const;
    void SetCommaText(const AnsiString& text);
    // As CommaText with Delimiter and QuoteChar.
    AnsiString DelimitedText() const;
    void SetDelimitedText(const AnsiString& text);
    char Delimiter() const { return m_delimiter; }
    void SetDelimiter(char c) { m_delimiter = c; }
    char QuoteChar() const { return m_quoteChar; }
    void SetQuoteChar(char c) { m_quoteChar = c; }

    // Updates: between BeginUpdate and the matching EndUpdate, change
    // notifications are held back and given once at the end.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return m_updateCount; }

    // Copies the lines, objects, Delimiter and QuoteChar of another list.
    void Assign(TPersistent* source) override;

    // Files and streams hold Text() byte for byte.
    virtual void LoadFromFile(const AnsiString& fileName);
    virtual void LoadFromStream(TStream* stream);
    virtual void SaveToFile(const AnsiString& fileName) const;
    virtual void SaveToStream(TStream* stream) const;

protected:
    // Told when the first BeginUpdate starts and the last EndUpdate ends.
    virtual void SetUpdateState(bool updating);
    // Raises EStringListError "List index out of bounds (index)".
    [[noreturn]] static void IndexError(int index);

private:
    AnsiString QuotedText(char delimiter, char quote) const;
    void SetQuotedText(const AnsiString& text, char delimiter, char quote);

    int m_updateCount = 0;
    char m_delimiter = ',';
    char m_quoteChar = '"';
};

// What a sorted list does when a text it already holds is added.
enum TDuplicates {
    dupIgnore, // the list stays as it is; Add answers the existing index
    dupAccept, // the text is added once more
    dupError,  // EStringListError "String list does not allow duplicates"
};

class TStringList;
// < 0, 0 or > 0 for the items at index1 and index2 of the list.
using TStringListSortCompare = int (*)(TStringList* list, int index1, int index2);

class TStringList : public TStrings {
    KW_CLASS(TStringList, TStrings)
public:
    int Count() const override { return static_cast<int>(m_items.size()); }
    AnsiString Get(int index) const override;
    // Raises EStringListError on a sorted list.
    void Put(int index, const AnsiString& s) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    // Raises EStringListError "Operation not allowed on sorted list" on a
    // sorted list; use Add there.
    void Insert(int index, const AnsiString& s) override;
    void Delete(int index) override;
    void Clear() override;
    int CompareStrings(const AnsiString& a, const AnsiString& b) const override;

    // On a sorted list: put at its place, Duplicates deciding about a text
    // already there. Unsorted: appended.
    int Add(const AnsiString& s) override;
    int AddObject(const AnsiString& s, TObject* object) override;
    void Exchange(int index1, int index2) override;
    int IndexOf(const AnsiString& s) const override;

    // Binary search of a sorted list: True when found; index is where the
    // text is (its first occurrence) or would go.
    virtual bool Find(const AnsiString& s, int& index) const;
    virtual void Sort();
    virtual void CustomSort(TStringListSortCompare compare);

    bool Sorted() const { return m_sorted; }
    // Sorts the list when switched on.
    void SetSorted(bool sorted);
    TDuplicates Duplicates() const { return m_duplicates; }
    void SetDuplicates(TDuplicates duplicates) { m_duplicates = duplicates; }
    bool CaseSensitive() const { return m_caseSensitive; }
    // Re-sorts a sorted list, whose order depends on it.
    void SetCaseSensitive(bool caseSensitive);

    // Events: OnChanging before and OnChange after every change (held back
    // during an update).
    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    void SetUpdateState(bool updating) override;
    virtual void Changing();
    virtual void Changed();

private:
    struct TItem {
        AnsiString s;
        TObject* object = nullptr;
    };
    void CheckIndex(int index) const;
    void InsertItem(int index, const AnsiString& s, TObject* object);
    void QuickSort(int left, int right, TStringListSortCompare compare);

    std::vector<TItem> m_items;
    bool m_sorted = false;
    TDuplicates m_duplicates = dupIgnore;
    bool m_caseSensitive = false;
};
