// The inspection program under a Traditional Chinese (950) interface over
// the Simplified (936) demo database: every text the inspector sees is in
// BIG5, converted once (never twice, never left in GB), and every text
// stored stays in 936.

#include "inspection/InspectionProgram_test.h"

#include "framework/HostedStart_test.h"
#include "framework/QvQBE.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using inspection_testing::InspectionProgramTest;

// The user's side reads the screen in the interface's code page: a BIG5
// text comes out as its Traditional characters, a GB text left raw or a
// text converted twice as something else.
bool Has(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class InspectionBig5Test : public InspectionProgramTest {
protected:
    void SetUp() override
    {
        InspectionProgramTest::SetUp();
        if (IsSkipped())
            return;
        framework_testing::WriteClientConfiguration(host, world, appserver::testing::WayOf(GetParam()), "950");
    }
    // The captions the browse list's columns show.
    std::vector<std::string> BrowseCaptions()
    {
        if (!form->tbsBrowse->Visible()) {
            // The page's tab is clicked by the caption it shows, whatever
            // its code page: the browse list's own titles are the subject.
            EXPECT_TRUE(user.ClickTab("pgHead", WideString(form->tbsBrowse->Caption()).ToUtf8()));
        }
        return user.ColumnCaptions("gdHead");
    }
};

TEST_P(InspectionBig5Test, TheBrowseListsTitlesAreBig5OnOpeningAndAfterAQuery)
{
    StartShown();
    const auto check = [&](const char* when) {
        const std::vector<std::string> captions = BrowseCaptions();
        for (const char* label : {"到貨單別", "到貨單號"})
            EXPECT_TRUE(Has(captions, label)) << when << ": " << label << " in " << testing::PrintToString(captions);
    };
    check("opened");
    ScriptedUser().ActOnForm<TQBEForm>([&](TQBEForm*) { user.Click("BBOK"); });
    user.Press(VK_F6);
    check("after a query");
}

INSTANTIATE_TEST_SUITE_P(Ways, InspectionBig5Test, appserver::testing::ServerParams(),
    appserver::testing::ServerParamName);

} // namespace
