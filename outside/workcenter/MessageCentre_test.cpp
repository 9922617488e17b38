#include "outside/workcenter/MessageCentre.h"

#include "platform/rtl/CodePage.h"
#include "platform/ui/core/Messages.h"
#include "platform/ui/core/ScriptedUser.h"

#include <gtest/gtest.h>

#include <string>

namespace workcenter {
namespace {

AnsiString GB(const char* utf8) { return Utf8ToAnsi(utf8, 936); }
std::string Utf8(const AnsiString& s) { return AnsiToUtf8(s, 936); }

// The message-centre text a document form builds, around the link's query part.
std::string LinkText(const std::string& query)
{
    return "PXTL:" + GB("进货检验").str() + "$$<font size=\"2\"><p>&nbsp</p> <A href=\"pxtl://Korvel/DEMO/KWAT27/query/" + query +
        "\"><p><p>" + GB("单别").str() + " : 3401</p></p></font></A>";
}

class MessageCentreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScriptedUser().Reset();
        menu = New<TfrmMainMenu>(nullptr);
        sender = New<TForm>(nullptr);
    }
    void TearDown() override
    {
        sender->Free();
        menu->Free();
        EXPECT_TRUE(ScriptedUser().Done());
        ScriptedUser().Reset();
    }
    // Sends the text with its NUL, as the document form does.
    LRESULT Send(const std::string& text, WPARAM from)
    {
        COPYDATASTRUCT data;
        data.cbData = static_cast<std::uint32_t>(text.size() + 1);
        data.lpData = text.c_str();
        return SendMessage(FindWindow(kMainMenuWindowClass, nullptr), WM_COPYDATA, from, reinterpret_cast<LPARAM>(&data));
    }

    TfrmMainMenu* menu = nullptr;
    TForm* sender = nullptr;
};

TEST_F(MessageCentreTest, TheMainMenuWindowIsFoundByItsClassAndKeepsTheLinksKeyValuesDecoded)
{
    EXPECT_EQ(FindWindow("QVZ_Halvern_MainMenu", nullptr), menu->Handle());
    // Values holding markup, quotes, blanks, "%", "&" and Chinese text.
    const std::string query = "3401||A%22%3E%3Cb%3E%26x%25%20y||O%27B||" + GB("甲").str() + "||a&amp;b";
    EXPECT_EQ(Send(LinkText(query), sender->Handle()), 1);
    ASSERT_EQ(menu->Links().size(), 1u);
    const TMessageLink& link = menu->Links()[0];
    EXPECT_EQ(Utf8(link.ProgramName), "进货检验");
    EXPECT_EQ(link.CompanyID, "DEMO");
    EXPECT_EQ(link.ProgramID, "KWAT27");
    std::vector<std::string> keys;
    for (const AnsiString& k : link.KeyValues)
        keys.push_back(Utf8(k));
    EXPECT_EQ(keys, (std::vector<std::string>{"3401", "A\"><b>&x% y", "O'B", "甲", "a&b"}));
    EXPECT_EQ(Utf8(menu->lblLink->Caption()), "进货检验 (DEMO/KWAT27): 3401 / A\"><b>&x% y / O'B / 甲 / a&b");
    ScriptedUser().AnswerMessage(mbOK);
    menu->ShowLink(0);
    ASSERT_EQ(ScriptedUser().Shown().size(), 1u);
    EXPECT_EQ(ScriptedUser().Shown()[0].Kind, "ShowMessage");
    EXPECT_EQ(ScriptedUser().Shown()[0].Text, menu->lblLink->Caption());
}

TEST_F(MessageCentreTest, ATextFromElsewhereOrNotALinkOfKeyValuesIsRefused)
{
    EXPECT_EQ(Send(LinkText("3401||20240001"), 0), 0) << "no sender";
    EXPECT_EQ(Send(LinkText("3401||20240001"), 0x7FFFFFF0), 0) << "a window of no control of this process";
    const char* texts[] = {
        "3401||20240001",                                           // no "PXTL:" prefix
        "PXTL:x<A href=\"pxtl://Korvel/DEMO/KWAT27/query/3401\">",  // no "$$"
        "PXTL:x$$<A>3401</A>",                                      // no link
        "PXTL:x$$<A href=\"http://Korvel/DEMO/KWAT27/query/3401\">",
        "PXTL:x$$<A href=\"pxtl://Korvel/DEMO/KWAT27/3401\">",       // no query part
        "PXTL:x$$<A href=\"pxtl://Korvel/DEMO/KWAT27/query/\">",     // no key values
        "PXTL:x$$<A href=\"pxtl://Korvel/DEMO/KWAT27/query/%4\">",   // a broken encoding
        "PXTL:x$$<A href=\"pxtl://Korvel/DEMO/KWAT27/query/3401&bogus;\">",
    };
    for (const char* text : texts)
        EXPECT_EQ(Send(text, sender->Handle()), 0) << text;
    // A condition in place of the key values is not taken for one.
    EXPECT_EQ(Send(LinkText("QMSTA.TA001 = '3401' and QMSTA.TA002 = '20240001'"), sender->Handle()), 0);
    EXPECT_TRUE(menu->Links().empty());
    EXPECT_EQ(menu->lblLink->Caption(), "");
}

} // namespace
} // namespace workcenter
