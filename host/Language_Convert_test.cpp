#include "host/Language_Convert.h"

#include "host/HostTesting_test.h"
#include "platform/rtl/CodePage.h"
#include "platform/ui/core/ScriptedUser.h"

#include <gtest/gtest.h>

namespace {

using host_testing::THostFixture;

AnsiString Bytes(std::initializer_list<int> bytes)
{
    AnsiString s;
    for (int b : bytes)
        s += static_cast<char>(b);
    return s;
}

TEST(Language_Convert, IndexesOfBytePairs)
{
    struct Case {
        int lead, trail, gb, big5;
    } cases[] = {
        {0xB0, 0xA1, 1410, 2418},
        {0x81, 0x40, 8178, -5024},
        {0xA8, 0x40, 22535, 1099},
        {0xAA, 0xA1, -1, 1476},
        {0xA4, 0x40, -1, 471},
        {0xA1, 0xA1, 0, 63},
        {0xA4, 0x7F, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.lead << " " << c.trail);
        const AnsiString pair = Bytes({c.lead, c.trail});
        EXPECT_EQ(GBIndex(pair), c.gb);
        EXPECT_EQ(BIG5Index(pair), c.big5);
    }
    EXPECT_EQ(GBIndex("A"), -1);
    EXPECT_EQ(BIG5Index(""), -1);
}

TEST(Language_Convert, PairTestsHexAndBytes)
{
    EXPECT_TRUE(IsGBPair(Bytes({0x81, 0x40})));
    EXPECT_FALSE(IsGBPair(Bytes({0x81, 0x7F})));
    EXPECT_FALSE(IsGBPair(Bytes({0x80})));
    EXPECT_TRUE(IsBIG5Pair(Bytes({0x80, 0x40})));
    EXPECT_FALSE(IsBIG5Pair(Bytes({0xA4, 0x7F})));
    EXPECT_FALSE(IsBIG5Pair(Bytes({0x7F, 0x40})));
    EXPECT_EQ(HexText4ToWord("xB0A1"), 0xB0A1);
    EXPECT_THROW(HexText4ToWord("xb0a1"), EConvertError);
    EXPECT_THROW(HexText4ToWord("x12"), EConvertError);
    EXPECT_EQ(WordToDBCS(0xA440), Bytes({0xA4, 0x40}));
    EXPECT_EQ(CharFromCodePage(936, GB("一")), u'\x4E00');
    EXPECT_EQ(CharFromCodePage(936, ""), u'\0');
    EXPECT_EQ(CharToCodePage(950, u'\x4E00'), Bytes({0xA4, 0x40}));
}

// A host with a mapping file of 13 BIG5 lines and 7 GB lines in its client
// folder: BIG5 index 0 (A1 40) maps to GB A1A1, BIG5 index 5 to nothing;
// GB index 0 (A1 A1) maps to BIG5 A140 and GB index 6 (A1 A7) to nothing.
class TLanguageFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearLanguageTables();
        ScriptedUser().Reset();
        fx.SetHostKey("C:\\Halvern\\Client\\", "");
    }
    void TearDown() override
    {
        ClearLanguageTables();
        ScriptedUser().Reset();
    }
    void WriteMapping(const char* lowerCaseLine = nullptr)
    {
        std::string text = "[BIG5]\r\n";
        for (int i = 0; i < 13; ++i)
            text += "BIG5" + std::to_string(i) + "=x" + (i == 5 ? "0000" : i == 0 ? "A1A1" : "B0A1") + "\r\n";
        text += "\r\n[GB]\r\n";
        for (int i = 0; i < 7; ++i)
            text += "GB" + std::to_string(i) + "=x" + (i == 6 ? "0000" : i == 0 ? "A140" : "A4A4") + "=note\r\n";
        if (lowerCaseLine)
            text += lowerCaseLine;
        fx.WriteFile("C:\\Halvern\\Client\\Language", text);
    }
    THostFixture fx;
};

TEST_F(TLanguageFile, TablesHoldOneEntryPerLineInFileOrder)
{
    WriteMapping();
    LoadLanguageTables();
    EXPECT_EQ(VarArrayHighBound(BIG5Table(), 1), 12);
    EXPECT_EQ(VarArrayHighBound(GBTable(), 1), 6);
    EXPECT_EQ(BIG5Table().GetElement({0}).AsInteger(), 0xA1A1);
    EXPECT_EQ(GBTable().GetElement({0}).AsInteger(), 0xA140);
}

TEST_F(TLanguageFile, ConversionsUseTheTablesThenUnicode)
{
    WriteMapping();
    // GB A1A1 is in the table; B0A1 (index 1410) is beyond the 7 entries and
    // goes through Unicode; A1A7 (index 6) has entry 0 and does too.
    EXPECT_EQ(GBToBIG5Text(Bytes({0xA1, 0xA1})), Bytes({0xA1, 0x40}));
    EXPECT_EQ(GBToBIG5Text(GB("啊")), Utf8ToAnsi("啊", 950));
    EXPECT_EQ(GBToBIG5Text(Bytes({0xA1, 0xA7})), WideToAnsi(AnsiToWide(Bytes({0xA1, 0xA7}), 936), 950));
    EXPECT_EQ(BIG5ToGBText(Bytes({0xA1, 0x40})), Bytes({0xA1, 0xA1}));
    // BIG5 index 5 (A1 45) has entry 0.
    EXPECT_EQ(BIG5ToGBText(Bytes({0xA1, 0x45})), WideToAnsi(AnsiToWide(Bytes({0xA1, 0x45}), 950), 936));
    // ASCII stays, a lone lead byte at the end stays, 80h becomes A3E1; a
    // trail byte outside BIG5's ranges leaves two single bytes.
    EXPECT_EQ(GBToBIG5Text("abc 1"), "abc 1");
    EXPECT_EQ(GBToBIG5Text(AnsiString("a") + Bytes({0xB0})), AnsiString("a") + Bytes({0xB0}));
    EXPECT_EQ(GBToBIG5Text(Bytes({0x80})), Bytes({0xA3, 0xE1}));
    EXPECT_EQ(BIG5ToGBText(Bytes({0xA4, 0x7F})), Bytes({0xA4, 0x7F}));
    // A3E1 has index 441, beyond these 13 entries: the Unicode route.
    EXPECT_EQ(BIG5ToGBText(Bytes({0xA3, 0xE1})), WideToAnsi(AnsiToWide(Bytes({0xA3, 0xE1}), 950), 936));
    EXPECT_TRUE(ScriptedUser().Shown().empty());
}

TEST_F(TLanguageFile, ALargeBig5TableTurnsA3E1IntoTheByte80)
{
    std::string text;
    for (int i = 0; i < 442; ++i)
        text += "BIG5=xA4A4\r\n";
    fx.WriteFile("C:\\Halvern\\Client\\Language", text + "GB=xA140\r\n");
    EXPECT_EQ(BIG5ToGBText(Bytes({0xA3, 0xE1})), Bytes({0x80}));
}

TEST_F(TLanguageFile, TheExecutableFolderIsSearchedNext)
{
    fx.WriteFile("C:\\Varnel\\Language", "BIG5=xA1A1\r\nGB=xA140\r\n");
    EXPECT_EQ(GBToBIG5Text(Bytes({0xA1, 0xA1})), Bytes({0xA1, 0x40}));
}

TEST_F(TLanguageFile, AMissingFileIsToldOnEveryConversionAndTextsStillConvert)
{
    ScriptedUser().AnswerMessage(mbOK, "Can't find file Language !!");
    ScriptedUser().AnswerMessage(mbOK, "Can't find file Language !!");
    EXPECT_EQ(GBToBIG5Text("abc"), "abc");
    // Through Unicode only the code page changes, not the character.
    EXPECT_EQ(BIG5ToGBText(Utf8ToAnsi("檢", 950)), Utf8ToAnsi("檢", 936));
    EXPECT_TRUE(ScriptedUser().Done());
    EXPECT_TRUE(GBTable().IsEmpty());
}

TEST_F(TLanguageFile, ALowerCaseValueRaisesAndLeavesNoTables)
{
    WriteMapping("GB7=xa4a4\r\n");
    EXPECT_THROW(GBToBIG5Text(GB("检")), EConvertError);
    EXPECT_TRUE(GBTable().IsEmpty());
    EXPECT_TRUE(BIG5Table().IsEmpty());
}

} // namespace
