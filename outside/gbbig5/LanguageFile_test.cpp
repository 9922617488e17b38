#include "outside/gbbig5/LanguageFile.h"

#include "host/HostTesting_test.h"
#include "host/Language_Convert.h"
#include "platform/rtl/CodePage.h"
#include "platform/ui/core/ScriptedUser.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using host_testing::THostFixture;

AnsiString Big5(const char* utf8) { return Utf8ToAnsi(utf8, 950); }

int Code(const AnsiString& pair) { return pair.ByteAt(1) << 8 | pair.ByteAt(2); }

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << line;
        if (!line.empty())
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A host whose client folder holds a freshly made mapping file; the file is
// made once for all tests, as it takes a conversion per character.
class TLanguageMappingFile : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testing_rtl::TTempFolder folder;
        const std::filesystem::path path = folder.Path() / "Language";
        ASSERT_TRUE(WriteLanguageMappingFile(path));
        Text = new std::string(testing_rtl::ReadLocalFile(path));
    }
    static void TearDownTestSuite()
    {
        delete Text;
        Text = nullptr;
    }
    void SetUp() override
    {
        ClearLanguageTables();
        ScriptedUser().Reset();
        fx.SetHostKey("C:\\Halvern\\Client\\", "");
        fx.WriteFile("C:\\Halvern\\Client\\Language", *Text);
    }
    void TearDown() override
    {
        ClearLanguageTables();
        ScriptedUser().Reset();
    }
    static inline std::string* Text = nullptr;
    THostFixture fx;
};

TEST_F(TLanguageMappingFile, TheHostsReaderConvertsThroughItsTablesBothWays)
{
    LoadLanguageTables();
    EXPECT_TRUE(ScriptedUser().Shown().empty());
    ASSERT_EQ(VarArrayHighBound(BIG5Table(), 1) + 1, LanguageBIG5Count);
    ASSERT_EQ(VarArrayHighBound(GBTable(), 1) + 1, LanguageGBCount);
    struct Case {
        const char* simplified;
        const char* traditional;
    } cases[] = {{"检", "檢"}, {"验", "驗"}, {"单", "單"}, {"质", "質"}, {"一", "一"}, {"，", "，"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.simplified);
        const AnsiString gb = GB(c.simplified), big5 = Big5(c.traditional);
        // The tables themselves hold the pair, not just the Unicode route.
        EXPECT_EQ(GBTable().GetElement({GBIndex(gb)}).AsInteger(), Code(big5));
        EXPECT_EQ(BIG5Table().GetElement({BIG5Index(big5)}).AsInteger(), Code(gb));
    }
    EXPECT_EQ(GBToBIG5Text(GB("检验单 No.1")), Big5("檢驗單 No.1"));
    EXPECT_EQ(BIG5ToGBText(Big5("檢驗單 No.1")), GB("检验单 No.1"));
}

TEST_F(TLanguageMappingFile, HoldsAllBig5LinesInIndexOrderThenAllGBLines)
{
    const std::vector<std::string> lines = Lines(*Text);
    ASSERT_EQ(lines.size(), static_cast<size_t>(2 + LanguageBIG5Count + LanguageGBCount));
    EXPECT_EQ(lines[0], "[BIG5]");
    EXPECT_EQ(lines[1 + LanguageBIG5Count], "[GB]");
    auto isValue = [](const std::string& line, const std::string& key) {
        const size_t eq = line.find('=');
        if (line.compare(0, key.size(), key) != 0 || eq == std::string::npos || line.size() != eq + 6)
            return false;
        return line.find_first_not_of("0123456789ABCDEF", eq + 2) == std::string::npos;
    };
    for (int i = 0; i < LanguageBIG5Count; ++i)
        ASSERT_TRUE(isValue(lines[1 + i], "BIG5")) << lines[1 + i];
    for (int i = 0; i < LanguageGBCount; ++i)
        ASSERT_TRUE(isValue(lines[2 + LanguageBIG5Count + i], "GB")) << lines[2 + LanguageBIG5Count + i];

    // A line's place is its index: BIG5 A440 ("一") is index 471, A1A1 is 63;
    // GB B0A1 ("啊") is 1410, 8140 is 8178, A840 is 22535, and the unused
    // first-block indexes of lead bytes AAh-AFh map to nothing.
    char gbB0A1[16];
    std::snprintf(gbB0A1, sizeof gbB0A1, "GBB0A1=$%04X", Code(Big5("啊")));
    const int gb = 2 + LanguageBIG5Count;
    struct Case {
        int line;
        std::string start;
    } cases[] = {
        {1 + 471, "BIG5A440=$D2BB"}, {1 + 63, "BIG5A1A1="},  {gb + 1410, gbB0A1},     {gb + 752, "GBA9A1="},
        {gb + 8178, "GB8140="},      {gb + 22535, "GBA840="}, {gb + 846, "GB=$0000"}, {gb + 1409, "GB=$0000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lines[c.line].substr(0, c.start.size()), c.start) << c.line;
}

TEST(LanguageMappingFile, EnsureWritesAMissingFileAndLeavesAnExistingOneAlone)
{
    testing_rtl::TTempFolder folder;
    const std::filesystem::path path = folder.Path() / "Language";
    testing_rtl::WriteLocalFile(path, "[BIG5]\r\nBIG5=$A1A1\r\n");
    ASSERT_TRUE(EnsureLanguageMappingFile(path));
    EXPECT_EQ(testing_rtl::ReadLocalFile(path), "[BIG5]\r\nBIG5=$A1A1\r\n");

    const std::filesystem::path fresh = folder.Path() / "fresh" / "Language";
    std::filesystem::create_directories(fresh.parent_path());
    ASSERT_TRUE(EnsureLanguageMappingFile(fresh));
    EXPECT_EQ(testing_rtl::ReadLocalFile(fresh).substr(0, 8), "[BIG5]\r\n");
    EXPECT_FALSE(EnsureLanguageMappingFile(folder.Path() / "missing" / "Language"));
}

} // namespace
