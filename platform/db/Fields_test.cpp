/*
 * These tests drive the field classes of a client data set held in memory, from conversion and
 * rounding to events, formats, old values and published properties. Each test starts from
 * MakeTypes, which returns a set with one column per type under test and a row still being
 * inserted, so fields can be set at once. Several tests then call Post and read again, since a
 * value in the pending row and a value in the stored row may come by different paths.
 */
#include "platform/db/DBClient.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/ScopeGuards.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

namespace {

// The order of the columns is part of the contract: the class list in the first test is matched by
// position. The sizes matter too, as the tests on cutting text rely on 5 for S and 3 for W.
TOwned<TClientDataSet> MakeTypes()
{
    auto cds = MakeOwned<TClientDataSet>(nullptr);
    TFieldDefs* d = cds->FieldDefs();
    d->Add("S", ftString, 5);
    d->Add("FC", ftFixedChar, 4);
    d->Add("W", ftWideString, 3);
    d->Add("SI", ftSmallint);
    d->Add("I", ftInteger);
    d->Add("WD", ftWord);
    d->Add("L", ftLargeint);
    d->Add("F", ftFloat);
    d->Add("C", ftCurrency);
    d->Add("B", ftBCD, 4);
    d->Add("BOOL", ftBoolean);
    d->Add("DT", ftDateTime);
    d->Add("D", ftDate);
    d->Add("M", ftMemo);
    d->Add("BL", ftBlob);
    d->Add("BY", ftBytes, 4);
    cds->CreateDataSet();
    // The row stays in insert state, so a test can set fields without calling Edit first.
    cds->Append();
    return cds;
}

TEST(TField, DefaultFieldClassesFollowTheTypes)
{
    auto cds = MakeTypes();
    // Runs parallel to the Add calls in MakeTypes, so a new column needs an entry at the same
    // place here. S and FC share one class, and only DataType tells them apart.
    const char* classes[] = {"TStringField", "TStringField", "TWideStringField", "TSmallintField", "TIntegerField",
                             "TWordField", "TLargeintField", "TFloatField", "TCurrencyField", "TBCDField",
                             "TBooleanField", "TDateTimeField", "TDateField", "TMemoField", "TBlobField", "TBytesField"};
    ASSERT_EQ(cds->FieldCount(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(cds->Fields()[i]->ClassName(), classes[i]);
    EXPECT_EQ(cds->FieldByName("FC")->DataType(), ftFixedChar);
    EXPECT_EQ(cds->FieldByName("I")->Alignment(), taRightJustify);
}

// Every value is read back twice, once from the pending row and once after Post, so a conversion
// that is right on entry but lost in storage still fails.
TEST(TField, ValuesConvertAndSurviveAPost)
{
    auto cds = MakeTypes();
    struct Case {
        const char* field;
        Variant in;
        const char* asString;
    };
    // The inputs sit on edges: "abcdefg" is cut to the 5 bytes of S, the trailing blanks of FC
    // stay, 2.6 rounds to 3, 65535 is the top of a word and 9000000000 needs more than 32 bits.
    const Case cases[] = {
        {"S", "abcdefg", "abcde"},   {"FC", "ab  ", "ab  "},
        {"SI", "12", "12"},          {"I", 2.6, "3"},               {"WD", 65535, "65535"},
        {"L", "9000000000", "9000000000"}, {"F", "1.5", "1.5"},      {"C", 2.25, "2.25"},
        {"B", "3.1416", "3.1416"},   {"BOOL", "true", "True"},      {"M", "long text", "long text"},
        {"BL", "\x01\x02", "\x01\x02"}, {"BY", "ab", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        cds->FieldByName(c.field)->SetValue(c.in);
        EXPECT_EQ(cds->FieldByName(c.field)->AsString(), c.asString);
    }
    cds->FieldByName("DT")->SetAsDateTime(EncodeDateTime(2024, 3, 15, 10, 30, 0, 0));
    cds->FieldByName("D")->SetAsDateTime(EncodeDateTime(2024, 3, 15, 10, 30, 0, 0));
    cds->Post();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(cds->FieldByName(c.field)->AsString(), c.asString);
    }
    // The time of 10:30 given above is dropped by a date field, which leaves midnight.
    EXPECT_EQ(cds->FieldByName("D")->AsDateTime(), EncodeDate(2024, 3, 15));
    EXPECT_EQ(cds->FieldByName("I")->AsInteger(), 3);
    EXPECT_DOUBLE_EQ(cds->FieldByName("F")->AsFloat(), 1.5);
    // The raw form counts ten-thousandths, so 31416 stands for 3.1416.
    EXPECT_EQ(cds->FieldByName("B")->AsCurrency(), Currency::FromRaw(31416));
    EXPECT_TRUE(cds->FieldByName("BOOL")->AsBoolean());
    // DisplayText gives a marker for memos and blobs, while AsString above gave their content.
    EXPECT_EQ(cds->FieldByName("M")->DisplayText(), "(MEMO)");
    EXPECT_EQ(cds->FieldByName("BL")->DisplayText(), "(BLOB)");
}

TEST(TField, BadValuesRaiseNamingTheFieldAndBlankTextClears)
{
    auto cds = MakeTypes();
    struct Case {
        const char* field;
        Variant value;
        const char* message;
    };
    // The first four fail because the text cannot be read as the type, the last two because a
    // readable number is out of range; each kind has its own wording.
    const Case cases[] = {
        {"I", "x1", "'x1' is not a valid integer value for field 'I'"},
        {"L", "1.5", "'1.5' is not a valid integer value for field 'L'"},
        {"F", "abc", "'abc' is not a valid floating point value for field 'F'"},
        {"BOOL", "maybe", "'maybe' is not a valid boolean value for field 'BOOL'"},
        {"SI", 40000, "40000 is not a valid value for field 'SI'. The allowed range is -32768 to 32767"},
        {"WD", -1, "-1 is not a valid value for field 'WD'. The allowed range is 0 to 65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        try {
            cds->FieldByName(c.field)->SetValue(c.value);
            // ADD_FAILURE records the miss without leaving the test, so the remaining cases still
            // run.
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    // A value goes in first, so that the null found below comes from the blank text and not from a
    // field never set.
    cds->FieldByName("I")->SetAsInteger(4);
    cds->FieldByName("I")->SetAsString("  ");
    EXPECT_TRUE(cds->FieldByName("I")->IsNull());
    EXPECT_EQ(cds->FieldByName("I")->AsInteger(), 0);
    EXPECT_EQ(cds->FieldByName("I")->AsString(), "");
    // An empty text leaves a memo or a Boolean without a value.
    for (const char* name : {"M", "BOOL"}) {
        SCOPED_TRACE(name);
        TField* f = cds->FieldByName(name);
        // The std::string makes this a comparison of characters; two plain char pointers would
        // compare addresses.
        f->SetAsString(name == std::string("M") ? "text" : "True");
        f->SetAsString("");
        EXPECT_TRUE(f->IsNull());
    }
    // ...unless one of the Boolean's display values is the empty text.
    auto* b = static_cast<TBooleanField*>(cds->FieldByName("BOOL"));
    // The part before the semicolon stands for true and the part after it for false, so here the
    // empty text reads as False.
    b->SetDisplayValues("Yes;");
    b->SetAsString("");
    EXPECT_FALSE(b->IsNull());
    EXPECT_FALSE(b->AsBoolean());
}

TEST(TField, FractionsRoundHalfToEvenForWholeNumbers)
{
    auto cds = MakeTypes();
    TField* i = cds->FieldByName("I");
    TField* f = cds->FieldByName("F");
    // The ties go to the even neighbour, 2.5 to 2 but 3.5 to 4, while 2.6 is no tie and goes to 3.
    // The integer field rounds when written, the float field when read as an integer.
    const std::pair<double, int> cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.6, 3}, {-0.5, 0}};
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        i->SetAsFloat(in);
        EXPECT_EQ(i->AsInteger(), out);
        f->SetAsFloat(in);
        EXPECT_EQ(f->AsInteger(), out);
    }
}

TEST(TField, AStringReadsAsTrueWhenItStartsWithTOrY)
{
    auto cds = MakeTypes();
    TField* s = cds->FieldByName("S");
    // Case does not matter, but a leading blank does, and "1" is not taken as true.
    const std::pair<const char*, bool> cases[] = {{"T", true}, {"true", true}, {"Yes", true}, {"y", true},
                                                  {"F", false}, {"1", false}, {"", false}, {" T", false}};
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        s->SetAsString(text);
        EXPECT_EQ(s->AsBoolean(), value);
    }
}

TEST(TField, TextSizeCountsCodePageBytesAndKeepsCharactersWhole)
{
    // In code page 936 each of these characters takes two bytes, so S with its 5 bytes holds two
    // of them, 4 bytes in all. W counts wide characters instead and holds three.
    SetACP(936);
    auto cds = MakeTypes();
    TField* s = cds->FieldByName("S");
    s->SetAsString(GB("检验单号")); // 8 bytes into 5: two whole characters
    EXPECT_EQ(s->AsString(), GB("检验"));
    EXPECT_EQ(s->AsString().Length(), 4);
    TField* w = cds->FieldByName("W");
    w->SetAsWideString(WideString(u"检验单号"));
    EXPECT_EQ(w->AsWideString(), WideString(u"检验单"));
    cds->Post();
    EXPECT_EQ(w->AsWideString(), WideString(u"检验单"));
}

TEST(TField, ValidationSeesTheNewValueAndAnAbortKeepsTheOld)
{
    auto cds = MakeTypes();
    TField* f = cds->FieldByName("S");
    f->SetAsString("old");
    std::string trace;
    // The handler runs before the value is stored, yet the field already reads as the new value
    // inside it. Abort then raises EAbort, which stops both the store and OnChange.
    f->OnValidate = MakeEvent<void(TField*)>([&](TField* sender) {
        trace += "validate:" + sender->AsString().str() + ";";
        if (sender->AsString() == "bad")
            Abort();
    });
    f->OnChange = MakeEvent<void(TField*)>([&](TField* sender) { trace += "change:" + sender->AsString().str() + ";"; });
    EXPECT_THROW(f->SetAsString("bad"), EAbort);
    EXPECT_EQ(f->AsString(), "old");
    f->SetAsString("good");
    // There is no "change:bad", which shows that OnChange runs only for a value that passed
    // validation.
    EXPECT_EQ(trace, "validate:bad;validate:good;change:good;");
    // Asked of a browsed row, the handler too sees the value given, and the
    // row's own value reads again after it.
    cds->Post();
    EXPECT_EQ(f->AsString(), "good");
    trace.clear();
    f->Validate(Variant("asked"));
    EXPECT_EQ(trace, "validate:asked;");
    EXPECT_EQ(f->AsString(), "good");
}

TEST(TField, TextHandlersAndFormats)
{
    auto cds = MakeTypes();
    auto* f = static_cast<TFloatField*>(cds->FieldByName("F"));
    f->SetAsFloat(1234.5);
    f->SetDisplayFormat("#,##0.00");
    EXPECT_EQ(f->DisplayText(), "1,234.50");
    // Without an edit format, Text falls back on the display format.
    EXPECT_EQ(f->Text(), "1,234.50");
    f->SetEditFormat("0.0");
    EXPECT_EQ(f->Text(), "1234.5");
    f->OnGetText = MakeEvent<void(TField*, AnsiString&, bool)>(
        [](TField* sender, AnsiString& text, bool display) { text = (display ? "D:" : "E:") + sender->AsString(); });
    EXPECT_EQ(f->DisplayText(), "D:1234.5");
    EXPECT_EQ(f->Text(), "E:1234.5");
    f->OnSetText = MakeEvent<void(TField*, const AnsiString&)>(
        [](TField* sender, const AnsiString& text) { sender->SetAsFloat(StrToFloat(text) * 2); });
    // With OnSetText set, the handler alone decides what is stored: "2" is doubled to 4.
    f->SetText("2");
    EXPECT_DOUBLE_EQ(f->AsFloat(), 4);
    TField* b = cds->FieldByName("BOOL");
    static_cast<TBooleanField*>(b)->SetDisplayValues("Y;N");
    b->SetText("N");
    EXPECT_FALSE(b->AsBoolean());
    EXPECT_EQ(b->DisplayText(), "N");
    EXPECT_TRUE(IsPublishedProp(f, "OnGetText") && IsPublishedProp(f, "OnValidate") && IsPublishedProp(f, "DisplayFormat"));
}

TEST(TField, OldValueIsTheValueBeforeThePendingChange)
{
    auto cds = MakeTypes();
    TField* s = cds->FieldByName("S");
    s->SetAsString("one");
    EXPECT_TRUE(s->OldValue().IsNull());
    cds->Post();
    // Posted, a row inserted since the last merge still had no value before.
    EXPECT_TRUE(s->OldValue().IsNull());
    // Merging makes "one" the base value. Later posts do not move that base, so after both "two"
    // and "three" the old value is still "one".
    cds->MergeChangeLog();
    cds->Edit();
    s->SetAsString("two");
    EXPECT_EQ(s->OldValue().AsString(), "one");
    cds->Post();
    EXPECT_EQ(s->OldValue().AsString(), "one");
    cds->Edit();
    s->SetAsString("three");
    cds->Post();
    EXPECT_EQ(s->OldValue().AsString(), "one");
}

TEST(TField, LabelsAndAttributesAreProperties)
{
    auto cds = MakeTypes();
    TField* s = cds->FieldByName("S");
    EXPECT_EQ(s->DisplayLabel(), "S");
    // Properties are set by name here, and the plain getters must see the change.
    SetStrProp(s, "DisplayLabel", GB("单号"));
    EXPECT_EQ(s->DisplayLabel(), GB("单号"));
    SetOrdProp(s, "Visible", 0);
    EXPECT_FALSE(s->Visible());
    EXPECT_EQ(s->DisplayWidth(), 5);
    s->SetIndex(3);
    EXPECT_EQ(cds->Fields()[3], s);
}

} // namespace
