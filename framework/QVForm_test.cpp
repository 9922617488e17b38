#include "framework/EmptyDocument.h"

#include "host/HostTesting_test.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Joined(const std::vector<AnsiString>& names)
{
    std::string out;
    for (const AnsiString& n : names)
        out += n.str() + ";";
    return out;
}

TEST(TQVForm, LanguagePackagesFollowTheClassChainBaseMostFirst)
{
    host_testing::THostFixture host;
    auto* form = New<TfrmEmptyDocument>(nullptr);
    EXPECT_EQ(Joined(TQVForm::LanguagePackages(form, true, true)), "TQVForm;TfrmRadical;TfrmEmptyDocument;");
    EXPECT_EQ(Joined(TQVForm::LanguagePackages(form, true, false)), "TfrmRadical;TfrmEmptyDocument;");
    EXPECT_EQ(Joined(TQVForm::LanguagePackages(form, false, true)), "TfrmEmptyDocument;");
    EXPECT_EQ(Joined(TQVForm::LanguagePackages(form->DataModule, true, false)), "TdmRadical;");
    form->Free();
}

TEST(TQVForm, ConvertsTheFormsTextsOnceAndTranslatesOnShowOnlyWhenAsked)
{
    host_testing::THostFixture host;
    auto* form = New<TQVForm>(nullptr);
    EXPECT_FALSE(form->CodePageConverted);
    EXPECT_TRUE(form->TranslateOnShow);
    EXPECT_EQ(form->Caption(), "QVForm");
    EXPECT_TRUE(form->KeyPreview());
    form->ConvertCodePage();
    form->ConvertCodePage();
    EXPECT_TRUE(form->CodePageConverted);
    form->Free();
}

} // namespace
