#include "platform/rtl/StringList.h"

#include "platform/rtl/Streams.h"
#include "platform/rtl/TempFolderTesting_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// A list that frees itself at the end of the test.
struct TList {
    TStringList* l = New<TStringList>();
    ~TList() { l->Free(); }
    TStringList* operator->() const { return l; }
};

Lines LinesOf(const TStrings* s)
{
    Lines out;
    for (int i = 0; i < s->Count(); ++i)
        out.push_back(s->Strings(i).str());
    return out;
}

void Fill(TStrings* s, const Lines& lines)
{
    s->Clear();
    for (const auto& line : lines)
        s->Add(AnsiString(line));
}

std::string Gb(const char* utf8)
{
    return GB(utf8).str();
}

TEST(TStrings, CommaTextQuotesWhatWouldSplitAndRoundTrips)
{
    struct Case {
        Lines items;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{""}, "\"\""},
        {{"a", "b"}, "a,b"},
        {{"a b", "c"}, "\"a b\",c"},
        {{"x,y"}, "\"x,y\""},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{"a", "", "b"}, "a,,b"},
        {{"tab\there"}, "\"tab\there\""},
        {{Gb("检验 单"), Gb("合格")}, "\"" + Gb("检验 单") + "\"," + Gb("合格")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TList list;
        Fill(list.l, c.items);
        EXPECT_EQ(list->CommaText().str(), c.text);
        list->SetCommaText(AnsiString(c.text));
        EXPECT_EQ(LinesOf(list.l), c.items);
    }
}

TEST(TStrings, CommaTextSplitsAtCommasAndAtBlanksOutsideQuotes)
{
    struct Case {
        const char* text;
        Lines items;
    } cases[] = {
        {"a b,c", {"a", "b", "c"}},
        {"  a ,  b  ", {"a", "b"}},
        {",,", {"", ""}},
        {"a,", {"a"}},
        {"\"a b\"c", {"a b", "c"}},
        {"\"unterminated", {"unterminated"}},
        {"\"\"", {""}},
        {"\"a\"\"b\", c", {"a\"b", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TList list;
        list->SetCommaText(c.text);
        EXPECT_EQ(LinesOf(list.l), c.items);
    }
}

TEST(TStrings, DelimitedTextNeverSplitsADoubleByteCharacter)
{
    // 0x81 0x7C is one character whose trail byte is '|'.
    std::string tricky = "a\x81\x7C" "b";
    TList list;
    list->SetDelimiter('|');
    list->SetQuoteChar('\'');
    Fill(list.l, {tricky, "c d", "it's"});
    EXPECT_EQ(list->DelimitedText().str(), tricky + "|'c d'|'it''s'");
    list->SetDelimitedText(list->DelimitedText());
    EXPECT_EQ(LinesOf(list.l), (Lines{tricky, "c d", "it's"}));
    list->SetDelimitedText("x|y z");
    EXPECT_EQ(LinesOf(list.l), (Lines{"x", "y", "z"}));
}

TEST(TStrings, NamesAndValues)
{
    TList list;
    Fill(list.l, {"USER_GROUP=A", "MAX_RECORD=40", "NOEQ", "=empty", "K=v=w"});
    struct Case {
        const char* name;
        const char* value;
        int index;
    } cases[] = {
        {"user_group", "A", 0},
        {"MAX_RECORD", "40", 1},
        {"NOEQ", "", -1},
        {"K", "v=w", 4},
        {"missing", "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list->Values(c.name), c.value);
        EXPECT_EQ(list->IndexOfName(c.name), c.index);
    }
    EXPECT_EQ(list->Names(2), "");
    EXPECT_EQ(list->ValueFromIndex(2), "");
    EXPECT_EQ(list->Names(4), "K");
    EXPECT_EQ(list->ValueFromIndex(3), "empty");

    list->SetValues("user_group", "B");   // replaced in place
    list->SetValues("MAX_RECORD", "");    // an empty value deletes the line
    list->SetValues("NEW", "1");          // appended
    list->SetValueFromIndex(0, "C");
    EXPECT_EQ(LinesOf(list.l), (Lines{"user_group=C", "NOEQ", "=empty", "K=v=w", "NEW=1"}));
    list->SetCaseSensitive(true);
    EXPECT_EQ(list->IndexOfName("USER_GROUP"), -1);
}

TEST(TStrings, TextSplitsAtEveryKindOfLineBreak)
{
    TList list;
    list->SetText("a\r\nb\nc\rd\r\n\r\ne");
    EXPECT_EQ(LinesOf(list.l), (Lines{"a", "b", "c", "d", "", "e"}));
    EXPECT_EQ(list->Text(), "a\r\nb\r\nc\r\nd\r\n\r\ne\r\n");
    list->SetText("x\n");
    EXPECT_EQ(LinesOf(list.l), (Lines{"x"}));
    list->SetText("");
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(list->Text(), "");
}

TEST(TStringList, SortedListsHandleDuplicatesAsAsked)
{
    struct Case {
        TDuplicates dup;
        bool caseSensitive;
        Lines after;
        bool raises;
    } cases[] = {
        {dupIgnore, false, {"a", "b", "c"}, false},
        {dupAccept, false, {"a", "b", "B", "c"}, false},
        {dupError, false, {"a", "b", "c"}, true},
        {dupError, true, {"a", "b", "B", "c"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dup * 10 + c.caseSensitive);
        TList list;
        list->SetDuplicates(c.dup);
        list->SetCaseSensitive(c.caseSensitive);
        Fill(list.l, {"c", "a", "b"});
        list->SetSorted(true);
        if (c.raises) {
            try {
                list->Add("B");
                ADD_FAILURE() << "no exception";
            } catch (const EStringListError& e) {
                EXPECT_EQ(e.Message(), "String list does not allow duplicates");
            }
        } else {
            int index = list->Add("B");
            EXPECT_EQ(list->Strings(index).UpperCase(), "B");
        }
        EXPECT_EQ(LinesOf(list.l), c.after);
    }
}

TEST(TStringList, FindSearchesSortedListsAndSortedListsRefuseInsert)
{
    TList list;
    Fill(list.l, {"pear", "Apple", "fig", "banana"});
    list->SetSorted(true);
    EXPECT_EQ(LinesOf(list.l), (Lines{"Apple", "banana", "fig", "pear"}));
    int index = -1;
    EXPECT_TRUE(list->Find("FIG", index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(list->Find("cherry", index));
    EXPECT_EQ(index, 2);   // where it would go
    EXPECT_EQ(list->IndexOf("PEAR"), 3);
    EXPECT_THROW(list->Insert(0, "x"), EStringListError);
    EXPECT_THROW(list->SetStrings(0, "x"), EStringListError);
    EXPECT_EQ(list->Add("cherry"), 2);
}

TEST(TStringList, IndexesOutOfRangeRaise)
{
    TList list;
    Fill(list.l, {"a", "b"});
    auto message = [](auto&& f) {
        try {
            f();
        } catch (const EStringListError& e) {
            return std::string(e.Message().str());
        }
        return std::string("no exception");
    };
    EXPECT_EQ(message([&] { list->Strings(2); }), "List index out of bounds (2)");
    EXPECT_EQ(message([&] { list->Objects(-1); }), "List index out of bounds (-1)");
    EXPECT_EQ(message([&] { list->Delete(5); }), "List index out of bounds (5)");
    EXPECT_EQ(message([&] { list->Insert(3, "x"); }), "List index out of bounds (3)");
    EXPECT_EQ(message([&] { list->Exchange(0, 2); }), "List index out of bounds (2)");
    list->Insert(2, "c");   // at Count() is an append
    EXPECT_EQ(LinesOf(list.l), (Lines{"a", "b", "c"}));
}

struct TChangeTrace {
    std::string trace;
    void Changing(TObject*) { trace += "changing;"; }
    void Changed(TObject*) { trace += "change;"; }
};

TEST(TStringList, ChangeEventsAreHeldBackDuringAnUpdate)
{
    TList list;
    TChangeTrace t;
    list->OnChanging = MakeEvent(&t, &TChangeTrace::Changing);
    list->OnChange = MakeEvent(&t, &TChangeTrace::Changed);
    list->Add("a");
    EXPECT_EQ(t.trace, "changing;change;");
    t.trace.clear();
    list->BeginUpdate();
    list->Add("b");
    list->SetCommaText("x,y,z");
    list->EndUpdate();
    EXPECT_EQ(t.trace, "changing;change;");
    t.trace.clear();
    list->SetText("p\r\nq");   // one change for the whole text
    EXPECT_EQ(t.trace, "changing;change;");
}

TEST(TStringList, ObjectsTravelWithTheirLines)
{
    TList list, copy;
    TObject a, b;
    list->AddObject("one", &a);
    list->AddObject("two", &b);
    list->Add("three");
    list->SetDelimiter(';');
    list->Move(0, 2);
    EXPECT_EQ(LinesOf(list.l), (Lines{"two", "three", "one"}));
    EXPECT_EQ(list->Objects(2), &a);
    list->Exchange(0, 1);
    EXPECT_EQ(list->IndexOfObject(&b), 1);
    copy->Assign(list.l);
    EXPECT_EQ(LinesOf(copy.l), LinesOf(list.l));
    EXPECT_EQ(copy->Objects(1), &b);
    EXPECT_EQ(copy->Delimiter(), ';');
    copy->CustomSort([](TStringList* l, int i, int j) { return l->Strings(j).Length() - l->Strings(i).Length(); });
    EXPECT_EQ(copy->Strings(0), "three");
    TPersistent* notAList = New<TPersistent>();
    EXPECT_THROW(copy->Assign(notAList), EConvertError);
    notAList->Free();
}

TEST(TStrings, FilesAndStreamsKeepTheBytes)
{
    testing_rtl::TPinnedDrives drives;
    TList list;
    Fill(list.l, {Gb("检验单"), "", "A=1"});
    list->SaveToFile("C:\\lines.txt");
    EXPECT_EQ(testing_rtl::ReadLocalFile(drives.C() / "lines.txt"), Gb("检验单") + "\r\n\r\nA=1\r\n");
    TList back;
    back->LoadFromFile("C:\\LINES.TXT");
    EXPECT_EQ(LinesOf(back.l), LinesOf(list.l));

    TStringStream ss;
    ss.Create("skip|x\ny");
    ss.SetPosition(5);     // reading starts at the stream's position
    back->LoadFromStream(&ss);
    EXPECT_EQ(LinesOf(back.l), (Lines{"x", "y"}));
    EXPECT_THROW(back->LoadFromFile("C:\\none.txt"), EFOpenError);
}

} // namespace
