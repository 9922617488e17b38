#include "platform/rtl/InterfaceCodePage.h"

#include "platform/rtl/ScopeGuards.h"

#include <gtest/gtest.h>

namespace {

TEST(TCodePage, ParseReadsTheConfigurationsNumberOnce)
{
    struct Case {
        const char* text;
        int number;
    } cases[] = {{"950", 950}, {" 936 ", 936}, {"437", 437}, {"1252", 1252}, {"", 0}, {"BIG5", 0}, {"95O", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TCodePage::Parse(c.text).Number(), c.number);
    }
    EXPECT_EQ(TCodePage::Parse("950"), TCodePage::BIG5);
    EXPECT_EQ(TCodePage::BIG5.Text(), "950");
}

TEST(TCodePage, TheInterfacesCodePageIsTheSystemsUntilTheHostSetsIt)
{
    const int acp = GetACP();
    TScopeExit reset([acp] {
        SetACP(acp);
        SetInterfaceCodePage(std::nullopt);
    });
    SetInterfaceCodePage(std::nullopt);
    SetACP(950);
    EXPECT_EQ(InterfaceCodePage(), TCodePage::BIG5);
    SetACP(1252);
    EXPECT_EQ(InterfaceCodePage(), TCodePage::English);
    EXPECT_EQ(InterfaceCodePage().AnsiCodePage(), 1252);
    SetInterfaceCodePage(TCodePage::BIG5);
    EXPECT_EQ(InterfaceCodePage(), TCodePage::BIG5);
    EXPECT_EQ(InterfaceCodePage().AnsiCodePage(), 950);
}

} // namespace
