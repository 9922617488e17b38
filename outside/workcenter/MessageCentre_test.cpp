/*
 * Drives the main menu window from outside, through WM_COPYDATA, and checks which texts it accepts
 * as document links. LinkText wraps a key condition in the expected markup, and Send delivers it
 * to the window found by its class and returns the handler's answer, 1 for accepted and 0 for
 * refused. Accepted texts pile up in menu->Links(), where the first test reads the decoded fields
 * and values; the second sends texts and senders that must leave that list empty. Both tests share
 * the fixture's two forms and the scripted user, which stands in for message boxes.
 */
#include "outside/workcenter/MessageCentre.h"

#include "platform/rtl/CodePage.h"
#include "platform/ui/core/Messages.h"
#include "platform/ui/core/ScriptedUser.h"

#include <gtest/gtest.h>

#include <string>

namespace workcenter {
namespace {

// Key values travel as code page 936 bytes, while the literals here are UTF-8; GB goes one way and
// Utf8 back, so expectations compare as readable text.
AnsiString GB(const char* utf8) { return Utf8ToAnsi(utf8, 936); }
std::string Utf8(const AnsiString& s) { return AnsiToUtf8(s, 936); }

// The message-centre text a document form builds, around the link's key
// condition.
std::string LinkText(const std::string& query)
{
    // The query goes into the href as given, so a caller must write '"' as &quot; itself; a bare
    // one would end the attribute early.
    return "PXTL:" + GB("进货检验").str() + "$$<font size=\"2\"><p>&nbsp</p> <A href=\"pxtl://Korvel/DEMO/KWAT27/query/" + query +
        "\"><p>" + GB("单别").str() + " : 3401</p></font></A>";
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
        // Checked before the Reset below, which would wipe the state being checked.
        EXPECT_TRUE(ScriptedUser().Done());
        ScriptedUser().Reset();
    }
    // Sends the text with its NUL, as the document form does.
    LRESULT Send(const std::string& text, WPARAM from)
    {
        // The structure only points at the text. That holds because SendMessage returns after the
        // window has handled the message, while text is still alive.
        COPYDATASTRUCT data;
        data.cbData = static_cast<std::uint32_t>(text.size() + 1);
        data.lpData = text.c_str();
        return SendMessage(FindWindow(kMainMenuWindowClass, nullptr), WM_COPYDATA, from, reinterpret_cast<LPARAM>(&data));
    }

    TfrmMainMenu* menu = nullptr;
    TForm* sender = nullptr;
};

TEST_F(MessageCentreTest, TheMainMenuWindowIsFoundByItsClassAndReadsTheKeysOutOfTheKeyCondition)
{
    // The class name is spelled out here, unlike in Send, so a changed constant fails this test.
    EXPECT_EQ(FindWindow("QVZ_Halvern_MainMenu", nullptr), menu->Handle());
    // Values holding markup, doubled quotes, blanks, "%", "&", an " and "
    // and Chinese text, in the attribute with "&" and '"' escaped; a
    // number without quotes.
    const std::string query = "QMSTA.TA001 = '3401' and QMSTA.TA002 = 'A&quot;><b>&amp;x% y' and QMSTA.TA003 = 'O''B' and "
                              "QMSTA.TAC04 = '" + GB("甲").str() + " and x' and QMSTA.TA026 = 12.5";
    EXPECT_EQ(Send(LinkText(query), sender->Handle()), 1);
    ASSERT_EQ(menu->Links().size(), 1u);
    const TMessageLink& link = menu->Links()[0];
    EXPECT_EQ(Utf8(link.ProgramName), "进货检验");
    EXPECT_EQ(link.CompanyID, "DEMO");
    EXPECT_EQ(link.ProgramID, "KWAT27");
    std::vector<std::string> fields, keys;
    for (const AnsiString& f : link.KeyFields)
        fields.push_back(f.str());
    for (const AnsiString& k : link.KeyValues)
        keys.push_back(Utf8(k));
    EXPECT_EQ(fields, (std::vector<std::string>{"QMSTA.TA001", "QMSTA.TA002", "QMSTA.TA003", "QMSTA.TAC04", "QMSTA.TA026"}));
    // 'A&quot;><b>&amp;x% y' loses its entities first and gives A"><b>&x% y; 'O''B' folds its
    // doubled quote to O'B; the " and " inside the fourth value does not split it.
    EXPECT_EQ(keys, (std::vector<std::string>{"3401", "A\"><b>&x% y", "O'B", "甲 and x", "12.5"}));
    EXPECT_EQ(Utf8(menu->lblLink->Caption()), "进货检验 (DEMO/KWAT27): 3401 / A\"><b>&x% y / O'B / 甲 and x / 12.5");
    // The answer has to be queued before ShowLink, which puts up the message.
    ScriptedUser().AnswerMessage(mbOK);
    menu->ShowLink(0);
    ASSERT_EQ(ScriptedUser().Shown().size(), 1u);
    EXPECT_EQ(ScriptedUser().Shown()[0].Kind, "ShowMessage");
    EXPECT_EQ(ScriptedUser().Shown()[0].Text, menu->lblLink->Caption());
    // A condition without the table, as a module without one writes it.
    EXPECT_EQ(Send(LinkText("TA001 = '3401'"), sender->Handle()), 1);
    ASSERT_EQ(menu->Links().size(), 2u);
    EXPECT_EQ(menu->Links()[1].KeyFields, std::vector<AnsiString>{"TA001"});
}

TEST_F(MessageCentreTest, ATextFromElsewhereOrNotALinkOfTheKeyConditionIsRefused)
{
    EXPECT_EQ(Send(LinkText("TA001 = '3401'"), 0), 0) << "no sender";
    EXPECT_EQ(Send(LinkText("TA001 = '3401'"), 0x7FFFFFF0), 0) << "a window of no control of this process";
    const char* texts[] = {
        "TA001 = '3401'",                                                  // no "PXTL:" prefix
        "PXTL:x<A href=\"pxtl://Korvel/DEMO/KWAT27/query/TA001 = '3401'\">", // no "$$"
        "PXTL:x$$<A>3401</A>",                                             // no link
        "PXTL:x$$<A href=\"http://Korvel/DEMO/KWAT27/query/TA001 = '3401'\">",
        "PXTL:x$$<A href=\"pxtl://Korvel/DEMO/KWAT27/TA001 = '3401'\">",    // no query part
        "PXTL:x$$<A href=\"pxtl://Korvel/DEMO/KWAT27/query/\">",            // no condition
        "PXTL:x$$<A href=\"pxtl://Korvel/DEMO/KWAT27/query/TA001 = 'a&bogus;'\">",
    };
    // These go to Send without LinkText, since the frame itself is what is wrong in them.
    for (const char* text : texts)
        EXPECT_EQ(Send(text, sender->Handle()), 0) << text;
    // Conditions that are not key terms, and key values in place of one.
    const char* conditions[] = {
        "3401||20240001",
        "QMSTA.TA001 = '3401' or 1 = 1",
        "QMSTA.TA001 = '3401' and QMSTA.TA002 in (SELECT TA002 FROM QMSTA)",
        "QMSTA.TA001 = '3401'; DELETE FROM QMSTA",
        "QMSTA.TA001 = '3401",
        "QMSTA.TA001 = '3401' x",
        "QMSTA.TA001 <> '3401'",
        "QMSTA.TA001='3401'",
        "QMSTA.TA001 = '3401' and ",
        "QMSTA. = '3401'",
        "QMSTA.TA001 = TA002",
    };
    // LinkText's frame is accepted in the first test, so only the condition can cause these
    // refusals.
    for (const char* condition : conditions)
        EXPECT_EQ(Send(LinkText(condition), sender->Handle()), 0) << condition;
    EXPECT_TRUE(menu->Links().empty());
    EXPECT_EQ(menu->lblLink->Caption(), "");
}

} // namespace
} // namespace workcenter
