#include "framework/EmptyDocument.h"

#include "host/HostTesting_test.h"

#include "platform/ui/Buttons.h"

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

// A 16 by 16 glyph on fuchsia (its bottom-left colour, so transparent): a
// dark square, a light square with a grey centre on both sides of the dark
// threshold (384), and a light block in the top-right corner, where the
// edges clamp.
void DrawTestGlyph(TBitmap* b)
{
    b->SetFromPicture({
        "mmmmmmmmmmmmmmww",
        "mmmmmmmmmmmmmmww",
        "mmkkmmmmmmmmmmmm",
        "mmkkmmmmmmmmmmmm",
        "mmmmmmmmmmmmmmmm",
        "mmmmmmmmmmmmmmmm",
        "mmmmmmwwwwmmmmmm",
        "mmmmmmwlwwmmmmmm",
        "mmmmmmwwdwmmmmmm",
        "mmmmmmwwwwmmmmmm",
        "mmmmmmmmmmmmmmmm",
        "mmmmmmmmmmmmmmmm",
        "mmmmmmmmmmmmmmmm",
        "mmmmmmmmmmmmmmmm",
        "mmmmmmmmmmmmmmmm",
        "mmmmmmmmmmmmmmmm",
    }, {{'m', clFuchsia}, {'w', clWhite}, {'k', clBlack}, {'l', RGB(128, 128, 128)}, {'d', RGB(128, 128, 127)}});
}

// The embossed image: dark pixels and light pixels beside the transparent
// colour in shadow, with highlight one pixel down and right, on button face.
const char* const DisabledPicture[] = {
    "..............s.",
    "..............ss",
    "..ss...........h",
    "..ssh...........",
    "...hh...........",
    "................",
    "......ssss......",
    "......shhsh.....",
    "......shssh.....",
    "......ssssh.....",
    ".......hhhh.....",
    "................",
    "................",
    "................",
    "................",
    "................",
};

TColor DisabledColor(char c)
{
    return c == 's' ? RGB(128, 128, 128) : c == 'h' ? RGB(255, 255, 255) : ColorToRGB(clBtnFace);
}

class TGlyphButtonsForm : public TQVForm {
    KW_CLASS(TGlyphButtonsForm, TQVForm)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        OneImage = New<TBitBtn>(this);
        DrawTestGlyph(OneImage->Glyph());
        Speed = New<TSpeedButton>(this);
        DrawTestGlyph(Speed->Glyph());
        TwoImages = New<TBitBtn>(this);
        TwoImages->Glyph()->SetSize(32, 16);
        TwoImages->SetNumGlyphs(2);
        NoImage = New<TSpeedButton>(this);
    }
    TBitBtn* OneImage = nullptr;
    TSpeedButton* Speed = nullptr;
    TBitBtn* TwoImages = nullptr;
    TSpeedButton* NoImage = nullptr;
};

TEST(TQVForm, SingleImageButtonsGetAnEmbossedDisabledImageBesideTheirOwn)
{
    host_testing::THostFixture host;
    auto* form = New<TGlyphButtonsForm>(nullptr);
    TBitmap* original = New<TBitmap>();
    DrawTestGlyph(original);
    for (TBitmap* glyph : {form->OneImage->Glyph(), form->Speed->Glyph()}) {
        ASSERT_EQ(glyph->Width(), 32);
        ASSERT_EQ(glyph->Height(), 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                SCOPED_TRACE(testing::Message() << x << "," << y);
                EXPECT_EQ(glyph->Pixel(x, y), original->Pixel(x, y));
                EXPECT_EQ(glyph->Pixel(16 + x, y), DisabledColor(DisabledPicture[y][x]));
            }
    }
    EXPECT_EQ(form->OneImage->NumGlyphs(), 2);
    EXPECT_EQ(form->Speed->NumGlyphs(), 2);
    EXPECT_EQ(form->TwoImages->Glyph()->Width(), 32);
    EXPECT_EQ(form->TwoImages->Glyph()->Pixel(20, 5), clWhite);
    EXPECT_EQ(form->TwoImages->NumGlyphs(), 2);
    EXPECT_EQ(form->NoImage->Glyph()->Width(), 0);
    EXPECT_EQ(form->NoImage->NumGlyphs(), 1);
    original->Free();
    form->Free();
}

TEST(TQVForm, DisabledGlyphOfNothingIsAnEmptyBitmap)
{
    TBitmap* b = CreateDisabledGlyph(nullptr);
    EXPECT_TRUE(b->Empty());
    b->Free();
    AddDisabledGlyph(nullptr);
}

} // namespace
