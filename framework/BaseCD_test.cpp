// The base data module's rules (select-list parsing, whole words, number
// range and entry, sorting, data rights) and the data-set services (layout
// files, blank required fields, path names), on data sets of their own.

#include "framework/BaseCD.h"
#include "framework/BaseCF.h"
#include "framework/KnlBase.h"

#include "host/Brokers.h"
#include "host/HostTesting_test.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/core/ScriptedUser.h"

#include <gtest/gtest.h>

namespace {

// The module is created without an owner, so the TOwned handle alone decides when it is freed.
TOwned<TdmBase> NewModule()
{
    TOwned<TdmBase> dm = MakeOwned<TdmBase>(nullptr);
    return dm;
}

// In both forms of statement the star item of the table's own alias drops out, the word AS is
// removed and the rest is upper-cased. For the last head, "x as y, (z) w" becomes "X Y, (Z) W".
// The detail list keeps the blank that followed the comma, while the main list does not.
TEST(TdmBase, SelectStatementsGiveTheirListsAndJoin)
{
    TOwned<TdmBase> dm = NewModule();
    struct Case {
        const char* sql;
        const char* list;
    };
    const Case heads[] = {
        {"SELECT A.*,B.MB002 AS CD005C FROM A", "B.MB002 CD005C"},
        {"select a.* from a", ""},
        {"select a.*, x as y, (z) w from a", "X Y, (Z) W"},
    };
    for (const Case& c : heads) {
        SCOPED_TRACE(c.sql);
        dm->SetMainSelectSQL(c.sql);
        EXPECT_EQ(dm->FMainSelectList, c.list);
    }
    struct Body {
        const char* sql;
        const char* list;
        const char* join;
    };
    // The first statement has a second "from" inside its sub-select, which must not end the list.
    // The join text keeps its own case and runs up to the word "where", so it ends in a blank
    // there; without a "where" it runs to the end of the statement. No join gives an empty text.
    const Body bodies[] = {
        {"select b.*, (select max(x) from t) as m from QMSTB b left join INVMB i on i.MB001=b.TB004 where b.TB001='A'",
            " (SELECT MAX(X) FROM T) M", " left join INVMB i on i.MB001=b.TB004 "},
        {"select b.*, i.MB002 as TB004C from QMSTB b inner join INVMB i on i.MB001=b.TB004",
            " I.MB002 TB004C", " inner join INVMB i on i.MB001=b.TB004"},
        {"select b.* from QMSTB b where b.TB001='A'", "", ""},
    };
    for (const Body& c : bodies) {
        SCOPED_TRACE(c.sql);
        dm->SetDetailSelectSQL(c.sql);
        EXPECT_EQ(dm->FDetailSelectList, c.list);
        EXPECT_EQ(dm->FDetailJoin, c.join);
    }
}

// The result is a position counted from 1, and 0 means not found. In "cdsMain:TA010,TA01" the TA01
// at position 9 is refused because a further digit follows it, and the one at 15 is taken. Case
// counts, and punctuation, a line break or the end of the text closes a word.
TEST(TdmBase, FindWholeWordSkipsPartsOfLongerNames)
{
    struct Case {
        const char* word;
        const char* text;
        int at;
    };
    const Case cases[] = {
        {"TA01", "cdsMain:TA010,TA01", 15},
        {"TA01", "cdsMain:TA010", 0},
        {"TA01", "TA01", 1},
        {"ta01", "TA01", 0},
        {"TB", "x;TB\r\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " in " + c.text);
        EXPECT_EQ(TdmBase::FindWholeWord(c.word, c.text), c.at);
    }
}

// Gives each test a module whose main data set is open on one appended record, so that values can
// be typed into QTY and AMT at once. The module is a plain pointer and has to be freed in
// TearDown, while the brokers object is created with the module as its owner.
class NumberTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScriptedUser().Reset();
        dm = New<TdmBase>(nullptr);
        dm->Brokers = New<TBrokers>(dm);
        TClientDataSet* cds = dm->cdsMain;
        cds->FieldDefs()->Add("QTY", ftFloat);
        cds->FieldDefs()->Add("AMT", ftFloat);
        cds->CreateDataSet();
        cds->Append();
        // The entry reads total digits, then digits after the point: 5.2 leaves three digits
        // before the point and a limit of 999.99, and 6.4 gives 99.9999.
        dm->FFieldPrecisions->Add("QTY=5.2");
        dm->FFieldPrecisions->Add("AMT=6.4");
        dm->FQuantityDigitsText = "3";
        dm->SetQuantityFields("cdsMain:QTY");
        // QTY stands in the quantity list and in this group of two digits, so the tests can tell
        // which of the two rules wins.
        dm->SetDecimalGroupFields(2, "cdsMain:AMT,QTY");
    }
    void TearDown() override
    {
        ScriptedUser().Reset();
        dm->Free();
    }
    TdmBase* dm = nullptr;
};

TEST_F(NumberTest, TypedNumbersAreRoundedRangeCheckedAndAMistypeIsRefused)
{
    TField* qty = dm->cdsMain->FieldByName("QTY");
    // Quantity wins over the decimal group: 3 digits.
    EXPECT_EQ(dm->GetFieldDigits("QTY"), 3);
    EXPECT_EQ(dm->GetFieldDigits("AMT"), 2);
    EXPECT_EQ(dm->GetFieldDigits("NONE"), -1);
    struct Case {
        const char* text;
        double stored;
        int messages;
    };
    // A number outside the range is stored as 0 after one message, and empty text gives 0 without
    // a message. Thousands commas and outer blanks are accepted. Rounding comes before the range
    // check: 12.3456 becomes 12.346, and 999.994 stays as it is with three digits and so exceeds
    // 999.99.
    const Case cases[] = {
        {"1,234.5", 0, 1},   // beyond 999.99
        {"999.994", 0, 1},   // three digits kept, beyond the two of the scale
        {"999.99", 999.99, 0},
        {"-999.99", -999.99, 0},
        {"1000", 0, 1},
        {"", 0, 0},
        {" 12.3456 ", 12.346, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The script is cleared for each case and given exactly the answers expected, so an answer
        // left over from one case cannot serve the next.
        ScriptedUser().Reset();
        for (int i = 0; i < c.messages; ++i)
            ScriptedUser().AnswerMessage(mbOK);
        qty->SetText(c.text);
        EXPECT_NEAR(qty->AsFloat(), c.stored, 1e-9);
        EXPECT_TRUE(ScriptedUser().Done());
    }
    // A text that is no number keeps the value.
    qty->SetAsFloat(5);
    // Unlike a number out of range, which is replaced by 0, unreadable text ends in EAbort after
    // its message, so the assignment is not reached.
    ScriptedUser().AnswerMessage(mbOK);
    EXPECT_THROW(qty->SetText("abc"), EAbort);
    EXPECT_DOUBLE_EQ(qty->AsFloat(), 5);
    // A field whose scale equals its precision is not checked.
    dm->FFieldPrecisions->Add("X=3.3");
    // With 3.3 no digit is left before the point, and 123456 comes back unchanged. For AMT with
    // 6.4 two digits are left, so 10000 is too large and comes back as 0.
    EXPECT_DOUBLE_EQ(dm->CheckNumberRange("X", 3, false, 123456), 123456);
    EXPECT_DOUBLE_EQ(dm->CheckNumberRange("AMT", 4, false, 10000), 0);
}

TEST_F(NumberTest, QuantitiesShowTheirDigitsByTheUsersOptions)
{
    TField* qty = dm->cdsMain->FieldByName("QTY");
    qty->SetAsFloat(1234.5);
    EXPECT_EQ(qty->DisplayText(), "1,234.500");
    // The options are changed after the value was set and the value is not set again, so this also
    // proves that they are read when the text is asked for.
    dm->FQuantityThousand = false;
    dm->FQuantityAutoZero = false;
    EXPECT_EQ(qty->DisplayText(), "1234.5");
}

TEST(TdmBase, TitleClicksSortAscendingThenDescending)
{
    TOwned<TdmBase> dm = NewModule();
    TClientDataSet* cds = dm->cdsMain;
    cds->FieldDefs()->Add("A", ftString, 4);
    cds->CreateDataSet();
    // The rows go in unsorted, with "b" first. Neither "a" nor "c" can then come first unless the
    // sort really took place.
    for (const char* v : {"b", "c", "a"})
        cds->AppendRecord({v});
    dm->SortByField(cds, "A", nullptr);
    cds->First();
    EXPECT_EQ(cds->FieldByName("A")->AsString(), "a");
    EXPECT_TRUE(dm->IsIndexAscending(cds));
    // The second call on the same field turns the direction round. The index field is still
    // reported as plain "A", without a mark for the direction.
    dm->SortByField(cds, "A", nullptr);
    cds->First();
    EXPECT_EQ(cds->FieldByName("A")->AsString(), "c");
    EXPECT_FALSE(dm->IsIndexAscending(cds));
    EXPECT_EQ(dm->GetIndexField(cds), "A");
}

// ---------------------------------------------------------------------------
// Data-set services

TEST(KnlBase, FindBlankFieldSkipsFieldsTheUserCannotFill)
{
    TOwned<TClientDataSet> cds = MakeOwned<TClientDataSet>(nullptr);
    cds->SetName("cdsMain");
    for (const char* name : {"A", "B", "C", "D"})
        cds->FieldDefs()->Add(name, ftString, 4);
    cds->CreateDataSet();
    // Only D holds a value. With A read-only and B hidden, C is the one blank field that the user
    // could fill.
    cds->AppendRecord({"", "", "", "x"});
    cds->FieldByName("A")->SetReadOnly(true);
    cds->FieldByName("B")->SetVisible(false);
    TField* f = nullptr;
    // The list is made of groups parted by semicolons, each a data set name, a colon and its
    // fields. The cdsBody1 group belongs to another data set and is passed over, the name CDSMAIN
    // matches without regard to case, and the unknown field NONE is skipped rather than reported.
    EXPECT_TRUE(FindBlankField(cds.get(), "cdsBody1:D;CDSMAIN:A,B,NONE,D,C", f));
    EXPECT_EQ(f, cds->FieldByName("C"));
    EXPECT_FALSE(FindBlankField(cds.get(), "cdsMain:D", f));
    EXPECT_FALSE(FindBlankField(cds.get(), "", f));
}

TEST(KnlBase, LayoutsRoundTripAndBadLinesAreSkipped)
{
    host_testing::THostFixture host;
    host.SetHostKey("C:\\Varnel", "C:\\VarnelS");
    TOwned<TClientDataSet> cds = MakeOwned<TClientDataSet>(nullptr);
    cds->SetName("cdsMain");
    cds->FieldDefs()->Add("TA001", ftString, 4);
    cds->FieldDefs()->Add("TA009", ftFloat);
    cds->CreateDataSet();
    cds->FieldByName("TA001")->SetDisplayWidth(12);
    ASSERT_TRUE(SaveGridView("admin", "KWAT27C", cds.get(), -1));
    const AnsiString file = GridViewFolder() + "admin\\KWAT27C.ugs";
    TOwned<TIniFile> ini = MakeOwned<TIniFile>(file);
    // A saved line holds the field's position and its width. A numeric field adds its display
    // format as a third part, which is empty here and leaves the closing semicolon.
    EXPECT_EQ(ini->ReadString("cdsMain", "TA001", ""), "0;12");
    EXPECT_EQ(ini->ReadString("cdsMain", "TA009", ""), "1;10;");
    ini->WriteString("cdsMain", "TA009", "0;7;#,##0.00");
    // The position "x" is no number, so the whole line has to be dropped, including its readable
    // width of 9.
    ini->WriteString("cdsMain", "TA001", "x;9");
    // The changes must be on disk before LoadGridView reads the file.
    ini->UpdateFile();
    // The width 3 differs from the saved 12 and from the 9 in the bad line, so finding 3 after the
    // load shows that neither was applied.
    cds->FieldByName("TA001")->SetDisplayWidth(3);
    ASSERT_TRUE(LoadGridView("admin", "KWAT27C", cds.get(), -1));
    EXPECT_EQ(cds->FieldByName("TA001")->DisplayWidth(), 3);
    EXPECT_EQ(cds->FieldByName("TA009")->Index(), 0);
    EXPECT_EQ(cds->FieldByName("TA009")->DisplayWidth(), 7);
    EXPECT_EQ(static_cast<TNumericField*>(cds->FieldByName("TA009"))->DisplayFormat(), "#,##0.00");
    // A user id that is a path does not leave the layouts' folder.
    for (const char* user : {"..", "..\\x", "a/b", "C:x", "a..b"}) {
        // The user id becomes a folder name under the layouts' folder. Separators, a drive colon
        // and double dots are refused on saving and on loading alike, even in "a..b", which would
        // not climb anywhere.
        SCOPED_TRACE(user);
        EXPECT_FALSE(SaveGridView(user, "KWAT27C", cds.get(), -1));
        EXPECT_FALSE(LoadGridView(user, "KWAT27C", cds.get(), -1));
    }
}

TEST(KnlBase, OnlyDocumentsInsideTheFolderAreViewable)
{
    host_testing::THostFixture host;
    host.SetHostKey("C:\\Varnel", "C:\\VarnelS");
    ForceDirectories("C:\\Varnel\\c_Data\\admin");
    // The program and the script really exist on disk, so their refusal below comes from their
    // type and not from a missing file.
    for (const char* name : {"a.pdf", "run.exe", "x.sh"}) {
        TOwned<TIniFile> ini = MakeOwned<TIniFile>(AnsiString("C:\\Varnel\\c_Data\\admin\\") + name);
        ini->WriteString("s", "k", "v");
        ini->UpdateFile();
    }
    const AnsiString folder = "C:\\Varnel\\c_Data\\admin";
    EXPECT_TRUE(IsViewableDocument(folder + "\\a.pdf", folder));
    EXPECT_FALSE(IsViewableDocument(folder + "\\run.exe", folder));
    EXPECT_FALSE(IsViewableDocument(folder + "\\x.sh", folder));
    EXPECT_FALSE(IsViewableDocument(folder + "\\missing.pdf", folder));
    EXPECT_FALSE(IsViewableDocument("C:\\Varnel\\c_Data\\a.pdf", folder));
    // This path leads back to the existing a.pdf, yet it is refused because the folder is compared
    // as text and not resolved first.
    EXPECT_FALSE(IsViewableDocument(folder + "\\..\\admin\\a.pdf", folder));
    // A user id that is a path has no document folder.
    for (const char* user : {"..", "a\\b", "a/b", ""})
        EXPECT_EQ(ItemDocumentFolder(user), "") << user;
    EXPECT_NE(ItemDocumentFolder("admin"), "");
}

} // namespace
