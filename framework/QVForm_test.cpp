/*
 * Checks how a form converts its texts between Chinese code pages, translates itself from language
 * files and gives its image buttons a disabled picture. The tests of texts build a host whose ini
 * file names the interface code page, then create a form and compare its captions and fonts with
 * the expected bytes. The order matters, because the configuration is read as a form starts: the
 * ini file has to be written before the form is created. The button tests use the plain host
 * fixture and compare glyphs pixel by pixel. Every test frees the forms it creates, and the
 * controls go with the form that owns them.
 */
#include "framework/RootDocumentTesting_test.h"

#include "controls/QvBtnDBCombo.h"
#include "controls/QvzEdit.h"
#include "controls/SelectPnl.h"

#include "host/HostTesting_test.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Files.h"
#include "platform/ui/stdctrls/Buttons.h"
#include "platform/ui/core/ScriptedUser.h"
#include "platform/ui/stdctrls/StdCtrls.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Ends each name with a semicolon, so a whole list compares as one string and its order counts:
// the names TA and TB give "TA;TB;", and an empty list gives the empty string.
std::string Joined(const std::vector<AnsiString>& names)
{
    std::string out;
    for (const AnsiString& n : names)
        out += n.str() + ";";
    return out;
}

// Lets expected texts stand in the source as UTF-8 while the comparison runs on code page 950
// bytes, which is what a converted caption holds.
AnsiString Big5(const char* utf8) { return Utf8ToAnsi(utf8, 950); }

// A host whose client configuration names the interface code page.
class TInterfaceHost : public host_testing::THostFixture {
public:
    // The ini file is in place once the constructor ends, so a form created afterwards starts with
    // this interface code page. The scripted user is shared between tests; resetting it here and
    // in the destructor keeps one test's dialog actions out of the next.
    explicit TInterfaceHost(const char* uiCodePage)
    {
        SetHostKey("C:\\Varnel\\", "");
        WriteFile("C:\\Varnel\\HalvernC.ini", std::string("[CodePage]\r\nUICodePage=") + uiCodePage + "\r\n");
        ScriptedUser().Reset();
    }
    ~TInterfaceHost() { ScriptedUser().Reset(); }

    // The XML declaration is put in front here and the text is encoded to match it, so the caller
    // passes only the root element, in UTF-8 and without a declaration of its own.
    void WriteLanguageFile(const char* package, const char* xmlUtf8)
    {
        ForceDirectories("C:\\Varnel\\MultiLanguage\\CHS");
        WriteFile(AnsiString("C:\\Varnel\\MultiLanguage\\CHS\\") + package + ".Lng",
            (AnsiString("<?xml version=\"1.0\" encoding=\"GB2312\"?>") + GB(xmlUtf8)).str());
    }
    // The Traditional file of Package whose sSave message is the BIG5 text
    // of Utf8.
    void WriteTraditionalSave(const char* package, const char* utf8)
    {
        // The root element is named after the package and holds one sSave element with the text in
        // its Msg attribute. The text goes in without escaping, so it must not contain quotes,
        // ampersands or angle brackets.
        ForceDirectories("C:\\Varnel\\MultiLanguage\\CHT");
        WriteFile(AnsiString("C:\\Varnel\\MultiLanguage\\CHT\\") + package + ".Lng",
            (AnsiString("<?xml version=\"1.0\" encoding=\"BIG5\"?><") + package + "><sSave Msg=\"" + Big5(utf8)
                + "\"/></" + package + ">").str());
    }
};

// A form with a few controls that carry fonts and texts.
class TTextsForm : public TQVForm {
    KW_CLASS(TTextsForm, TQVForm)
public:
    // The controls are created after the inherited part and are owned by the form, so freeing the
    // form frees them and the pointers are then no longer valid. The label's text starts as GB
    // bytes, which is the state the conversion tests begin from.
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        Label = New<TLabel>(this);
        // Language files reach the label by this name: their Label element has to match it.
        Label->SetName("Label");
        Label->SetCaption(GB("检验单"));
        Edit = New<TEdit>(this);
        Edit->SetName("Edit");
        Button = New<TButton>(this);
        Button->SetName("Button");
    }
    TLabel* Label = nullptr;
    TEdit* Edit = nullptr;
    TButton* Button = nullptr;
};

// Setting the interface to 950 moves only the interface side to BIG5; the system and the database
// stay at GB. The converter and the controller must also be components of the form, so looking
// them up by name has to give the same objects as the fields.
TEST(TQVForm, CarriesItsConverterAndAnInactiveLanguageController)
{
    TInterfaceHost host("950");
    auto* form = New<TTextsForm>(nullptr);
    EXPECT_EQ(form->FindComponent("QvConverter"), form->QvConverter);
    EXPECT_EQ(form->FindComponent("LangController"), form->LangController);
    EXPECT_EQ(form->QvConverter->DesignType(), dtClient);
    EXPECT_FALSE(form->LangController->Active());
    EXPECT_EQ(form->OSCodePage(), TCodePage::GB);
    EXPECT_EQ(form->UICodePage(), TCodePage::BIG5);
    EXPECT_EQ(form->DBCodePage(), TCodePage::GB);
    EXPECT_EQ(form->UIConvertMode(), 2);
    EXPECT_EQ(form->DBConvertMode(), 2);
    form->Free();
}

// The label's font has to change its charset together with the text, because the new bytes would
// be drawn as other characters in a GB font.
TEST(TQVForm, ConvertCodePageConvertsTheTextsForABig5InterfaceOnlyOnce)
{
    TInterfaceHost host("950");
    auto* form = New<TTextsForm>(nullptr);
    EXPECT_EQ(form->Label->Caption(), GB("检验单"));
    form->ConvertCodePage();
    EXPECT_EQ(form->Label->Caption(), Big5("檢驗單"));
    EXPECT_EQ(form->Label->Font()->Charset(), 136);
    // The caption holds BIG5 bytes by now. Reading them as GB once more would garble them, so the
    // second call has to leave the text alone.
    form->ConvertCodePage();
    EXPECT_EQ(form->Label->Caption(), Big5("檢驗單"));
    form->Free();
}

TEST(TQVForm, MessageDlgIsTheConvertersCaptionedByTheForm)
{
    TInterfaceHost host("950");
    auto* form = New<TTextsForm>(nullptr);
    form->SetCaption(Big5("檢驗單"));
    int charset = 0;
    AnsiString caption;
    // The action has to be set up before MessageDlg is called, since that call returns only when
    // the dialog has closed. Caption and charset are copied out inside the action, while the
    // dialog still exists; setting the modal result ends it and becomes MessageDlg's return value.
    ScriptedUser().ActOnForm("TForm", [&](TCustomForm* dlg) {
        caption = dlg->Caption();
        charset = dlg->Font()->Charset();
        dlg->SetModalResult(mrOk);
    });
    EXPECT_EQ(form->MessageDlg("x", mtInformation, {mbOK}), mrOk);
    EXPECT_EQ(caption, Big5("檢驗單"));
    EXPECT_EQ(charset, 136);
    // An empty message gives 0 instead of a button's result. No second action is scripted for it.
    EXPECT_EQ(form->MessageDlg("", mtInformation, {mbOK}), 0);
    EXPECT_TRUE(ScriptedUser().Done());
    form->Free();
}

// Runs the same form under two interface pages: 437 must replace the fonts of the owned controls,
// 936 must leave them.
TEST(TQVForm, AnEnglishInterfaceGivesEveryOwnedFontTahomaWithCharset134)
{
    for (const auto& [codePage, english] : {std::pair{"437", true}, std::pair{"936", false}}) {
        SCOPED_TRACE(codePage);
        TInterfaceHost host(codePage);
        auto* form = New<TTextsForm>(nullptr);
        for (TControl* c : std::initializer_list<TControl*>{form->Label, form->Edit, form->Button}) {
            SCOPED_TRACE(c->Name().str());
            // Reading the font as a property by name lets one loop serve three control classes.
            // The cast relies on the property holding a TFont.
            TFont* font = static_cast<TFont*>(GetObjectProp(c, "Font"));
            // Comparing each test with the flag checks both directions: under 437 the name must be
            // Tahoma and the charset 134, under 936 neither may be so.
            EXPECT_EQ(font->Name() == "Tahoma", english);
            EXPECT_EQ(font->Charset() == 134, english);
        }
        // The form's own font is no component of it.
        EXPECT_EQ(form->Font()->Name(), GB("宋体"));
        form->Free();
    }
}

// The two files overlap only in the form's caption. This shows which file wins, while the hint and
// the label show whether the base file was read at all.
TEST(TQVForm, TranslatesFromTheExistingLanguageFilesOfTheClassChainBaseMostFirst)
{
    TInterfaceHost host("936");
    host.WriteLanguageFile("TQVForm", "<TQVForm Caption=\"根\" Hint=\"根提示\"><Label Caption=\"根标签\"/></TQVForm>");
    host.WriteLanguageFile("TTextsForm", "<TTextsForm Caption=\"文本\"/>");
    struct Case {
        const char* how;
        void (*translate)(TTextsForm*);
        const char* caption;
        const char* hint;
        const char* label;
    };
    // By chain, the TQVForm file sets caption, hint and label first and the TTextsForm file then
    // replaces the caption, so the base hint and label remain. The form alone reads just its own
    // class's file, which leaves the hint empty and the label as created. TranslateComponent by
    // chain gives the same result, so nothing of the TQVForm file arrives that way.
    const Case cases[] = {
        {"form by chain", [](TTextsForm* f) { f->Translate(true); }, "文本", "根提示", "根标签"},
        {"form alone", [](TTextsForm* f) { f->TranslateForm(f, false); }, "文本", "", "检验单"},
        {"component by chain", [](TTextsForm* f) { f->TranslateComponent(f, true); }, "文本", "", "检验单"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Each case needs a fresh form, as texts set by one translation would still be there for
        // the next.
        auto* form = New<TTextsForm>(nullptr);
        c.translate(form);
        EXPECT_EQ(form->Caption(), GB(c.caption));
        EXPECT_EQ(form->Hint(), GB(c.hint));
        EXPECT_EQ(form->Label->Caption(), GB(c.label));
        form->Free();
    }
}

TEST(TQVForm, ShowTranslatesTheFormWhenAsked)
{
    TInterfaceHost host("936");
    host.WriteLanguageFile("TTextsForm", "<TTextsForm Caption=\"文本\"/>");
    for (bool onShow : {true, false}) {
        SCOPED_TRACE(onShow);
        auto* form = New<TTextsForm>(nullptr);
        // The flag is read when the form is shown, so it has to be set before Show. With it off,
        // the caption stays at the QVForm the form was created with.
        form->TranslateOnShow = onShow;
        form->Show();
        EXPECT_EQ(form->Caption(), onShow ? GB("文本") : AnsiString("QVForm"));
        form->Free();
    }
}

TEST(TQVForm, ABig5InterfaceOnAGbSystemGetsTheLanguageFilesTextsInBig5)
{
    TInterfaceHost host("950");
    ForceDirectories("C:\\Varnel\\MultiLanguage\\CHT");
    host.WriteFile("C:\\Varnel\\MultiLanguage\\CHT\\TTextsForm.Lng",
        (AnsiString("<?xml version=\"1.0\" encoding=\"BIG5\"?><TTextsForm Caption=\"") + Big5("檢驗單")
            + "\"><Label Caption=\"" + Big5("單號") + "\"/></TTextsForm>").str());
    auto* form = New<TTextsForm>(nullptr);
    // The conversion runs first, while the label still holds GB bytes. The translation then puts
    // in texts that are BIG5 already and must not be converted again.
    form->ConvertCodePage();
    form->Translate(false);
    EXPECT_EQ(form->Caption(), Big5("檢驗單"));
    EXPECT_EQ(form->Label->Caption(), Big5("單號"));
    EXPECT_EQ(form->Label->Font()->Charset(), 136);
    form->Free();
}

// Covers three ways to a text: the file has the message; the file exists but lacks sOpen, so the
// default is used and converted; the package has no file and the flag is false, so the default
// comes back in GB as it was passed.
TEST(TQVForm, LangMsgComesFromThePackagesFileOrTheDefault)
{
    TInterfaceHost host("950");
    host.WriteTraditionalSave("TfrmRadical", "存檔");
    auto* form = New<TTextsForm>(nullptr);
    AnsiString text;
    form->GetLangMsg("TfrmRadical", "sSave", GB("保存"), true, text);
    // The interface draws with a BIG5 font: the file's text comes in BIG5 on
    // a GB system too, like the converted default.
    EXPECT_EQ(text, Big5("存檔"));
    form->GetLangMsg("TfrmRadical", "sOpen", GB("检验单"), true, text);
    EXPECT_EQ(text, Big5("檢驗單"));
    form->GetLangMsg("TfrmNone", "sOpen", GB("检验单"), false, text);
    EXPECT_EQ(text, GB("检验单"));
    form->Free();
}

// Both language files exist from the start, so only the rewritten ini file can explain the change
// from the Simplified text to the Traditional one.
TEST(TQVForm, LangMsgFollowsTheInterfaceLanguageOnceTheConfigurationIsReadAgain)
{
    TInterfaceHost host("936");
    host.WriteLanguageFile("TfrmRadical", "<TfrmRadical><sSave Msg=\"存盘\"/></TfrmRadical>");
    host.WriteTraditionalSave("TfrmRadical", "存檔");
    auto* form = New<TTextsForm>(nullptr);
    AnsiString text;
    form->GetLangMsg("TfrmRadical", "sSave", GB("保存"), true, text);
    EXPECT_EQ(text, GB("存盘"));
    // The texts are kept while the configuration stays as it was read; the
    // next form started reads the Traditional interface, and the first
    // form's texts come from its folder from then on.
    host.WriteFile("C:\\Varnel\\HalvernC.ini", "[CodePage]\r\nUICodePage=950\r\n");
    auto* next = New<TTextsForm>(nullptr);
    form->GetLangMsg("TfrmRadical", "sSave", GB("保存"), true, text);
    EXPECT_EQ(text, Big5("存檔"));
    next->GetLangMsg("TfrmRadical", "sSave", GB("保存"), true, text);
    EXPECT_EQ(text, Big5("存檔"));
    next->Free();
    form->Free();
}

// The first flag asks for the ancestors too, the second for TQVForm itself. Without the chain only
// the object's own class is left, and the second flag adds nothing. A data module can be passed as
// well as a form.
TEST(TQVForm, LanguagePackagesFollowTheClassChainBaseMostFirst)
{
    host_testing::THostFixture host;
    auto* form = New<TfrmRootDocument>(nullptr);
    EXPECT_EQ(Joined(TQVForm::LanguagePackages(form, true, true)), "TQVForm;TfrmRadical;TfrmRootDocument;");
    EXPECT_EQ(Joined(TQVForm::LanguagePackages(form, true, false)), "TfrmRadical;TfrmRootDocument;");
    EXPECT_EQ(Joined(TQVForm::LanguagePackages(form, false, true)), "TfrmRootDocument;");
    EXPECT_EQ(Joined(TQVForm::LanguagePackages(form->DataModule, true, false)), "TdmRadical;");
    form->Free();
}

TEST(TQVForm, ConvertsTheFormsTextsOnceAndTranslatesOnShowOnlyWhenAsked)
{
    TInterfaceHost host("950");
    ForceDirectories("C:\\Varnel\\MultiLanguage\\CHT");
    host.WriteFile("C:\\Varnel\\MultiLanguage\\CHT\\TQVForm.Lng",
        (AnsiString("<?xml version=\"1.0\" encoding=\"BIG5\"?><TQVForm Caption=\"") + Big5("檢驗")
            + "\"/>").str());
    auto* form = New<TQVForm>(nullptr);
    EXPECT_FALSE(form->CodePageConverted);
    EXPECT_TRUE(form->TranslateOnShow);
    EXPECT_EQ(form->Caption(), "QVForm");
    EXPECT_TRUE(form->KeyPreview());
    // The label is added after the form was created but before the conversion, which shows that
    // the conversion works on the components present when it is called.
    auto* label = New<TLabel>(form);
    label->SetCaption(GB("检验单"));
    form->ConvertCodePage();
    form->ConvertCodePage();
    EXPECT_TRUE(form->CodePageConverted);
    EXPECT_EQ(label->Caption(), Big5("檢驗單")) << "converted once, not twice";

    form->TranslateOnShow = false;
    form->Show();
    EXPECT_EQ(form->Caption(), "QVForm");
    // Hiding the form makes the next Show a real showing, at which the changed flag is looked at
    // again.
    form->Hide();
    form->TranslateOnShow = true;
    form->Show();
    EXPECT_EQ(form->Caption(), Big5("檢驗"));
    form->Free();
}

// A 16 by 16 glyph on fuchsia (its bottom-left colour, so transparent): a
// dark square, a light square with a grey centre on both sides of the dark
// threshold (384), and a light block in the top-right corner, where the
// edges clamp.
void DrawTestGlyph(TBitmap* b)
{
    // The two greys sit on either side of the threshold: 128 + 128 + 128 = 384 counts as light,
    // 128 + 128 + 127 = 383 as dark. So 'd' at column 8, row 8 turns to shadow, while 'l' at
    // column 7, row 7, with no transparent neighbour, gets none and shows the highlight cast by
    // the shadow at column 6, row 6.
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

// Any character other than 's' and 'h' stands for the button face. That colour is a system colour
// index, so it is resolved to RGB before it can be compared with a pixel.
TColor DisabledColor(char c)
{
    return c == 's' ? RGB(128, 128, 128) : c == 'h' ? RGB(255, 255, 255) : ColorToRGB(clBtnFace);
}

// Nothing in Create adds a disabled image. The single glyphs are drawn 16 pixels wide, and the
// test finds them 32 wide as soon as New has returned the form.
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
        // A glyph already declared as two images must be left alone. It stays unpainted, so a
        // disabled image drawn into it would show.
        TwoImages->Glyph()->SetSize(32, 16);
        TwoImages->SetNumGlyphs(2);
        NoImage = New<TSpeedButton>(this);
        Lookup = New<TQvBtnDBEdit>(this);
        Combo = New<TQvBtnDBCombo>(this);
        Select = New<TSelectPanel>(this);
    }
    TBitBtn* OneImage = nullptr;
    TSpeedButton* Speed = nullptr;
    TBitBtn* TwoImages = nullptr;
    TSpeedButton* NoImage = nullptr;
    TQvBtnDBEdit* Lookup = nullptr; // its button is the edit's own component
    TQvBtnDBCombo* Combo = nullptr;  // likewise
    TSelectPanel* Select = nullptr;  // its three look-up buttons are its own
};

TEST(TQVForm, SingleImageButtonsGetAnEmbossedDisabledImageBesideTheirOwn)
{
    host_testing::THostFixture host;
    auto* form = New<TGlyphButtonsForm>(nullptr);
    // The form's glyphs are already widened by now, so a separate copy of the drawing serves as
    // the reference for their left half.
    TBitmap* original = New<TBitmap>();
    DrawTestGlyph(original);
    for (TBitmap* glyph : {form->OneImage->Glyph(), form->Speed->Glyph()}) {
        // The size is asserted, not just expected, because the loop below reads up to column 31
        // and row 15.
        ASSERT_EQ(glyph->Width(), 32);
        ASSERT_EQ(glyph->Height(), 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                SCOPED_TRACE(testing::Message() << x << "," << y);
                EXPECT_EQ(glyph->Pixel(x, y), original->Pixel(x, y));
                // The top-right corner shows the clamping: column 15, row 0 has only light
                // neighbours inside the image, so it is not shadowed and stays button face, while
                // column 15, row 1 touches the transparent row below and is. Where shadow and
                // highlight meet, as at column 15, row 1, the shadow wins.
                EXPECT_EQ(glyph->Pixel(16 + x, y), DisabledColor(DisabledPicture[y][x]));
            }
    }
    EXPECT_EQ(form->OneImage->NumGlyphs(), 2);
    EXPECT_EQ(form->Speed->NumGlyphs(), 2);
    EXPECT_EQ(form->TwoImages->Glyph()->Width(), 32);
    // Column 20 lies in the second image, columns 16 to 31. White there means the blank bitmap was
    // not drawn over.
    EXPECT_EQ(form->TwoImages->Glyph()->Pixel(20, 5), clWhite);
    EXPECT_EQ(form->TwoImages->NumGlyphs(), 2);
    EXPECT_EQ(form->NoImage->Glyph()->Width(), 0);
    EXPECT_EQ(form->NoImage->NumGlyphs(), 1);
    EXPECT_EQ(form->Lookup->Button()->Glyph()->Width(), 32);
    EXPECT_EQ(form->Lookup->Button()->NumGlyphs(), 2);
    // These buttons belong to the controls, not directly to the form, so the disabled images have
    // to reach nested components too.
    for (TSpeedButton* inner : std::initializer_list<TSpeedButton*>{form->Combo->Button(), form->Select->FFromButton,
             form->Select->FToButton, form->Select->FListButton}) {
        EXPECT_EQ(inner->Glyph()->Width(), 32) << inner->Name().str();
        EXPECT_EQ(inner->NumGlyphs(), 2) << inner->Name().str();
    }
    // The clear button brings its two images itself.
    EXPECT_EQ(form->Select->FClearButton->NumGlyphs(), 2);
    original->Free();
    form->Free();
}

// With no glyph, the result is still a bitmap, an empty one that the caller has to free. The last
// call has nothing to compare; it only has to return.
TEST(TQVForm, DisabledGlyphOfNothingIsAnEmptyBitmap)
{
    TBitmap* b = CreateDisabledGlyph(nullptr);
    EXPECT_TRUE(b->Empty());
    b->Free();
    AddDisabledGlyph(nullptr);
}

} // namespace
