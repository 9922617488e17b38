#include "host/CodeConverter.h"
#include "host/TranslatorU.h"

#include "host/HostTesting_test.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/core/Graphics.h"
#include "platform/ui/core/Menus.h"
#include "platform/ui/core/ScriptedUser.h"
#include "platform/ui/stdctrls/StdCtrls.h"
#include "platform/ui/grids/StringAlignGrid.h"

#include <gtest/gtest.h>

namespace {

using host_testing::THostFixture;

AnsiString Big5(const char* utf8) { return Utf8ToAnsi(utf8, 950); }

// A host whose client configuration names the interface and database code
// pages, on a system of the given code page.
class TConverterFixture : public THostFixture {
public:
    TConverterFixture(int acp, const char* uiCodePage, const char* dbCodePage = "936")
    {
        SetACP(acp);
        SetHostKey("C:\\Halvern\\Client\\", "C:\\Halvern\\Server\\");
        WriteFile("C:\\Halvern\\Client\\HalvernC.ini", std::string("[CodePage]\r\nUICodePage=") + uiCodePage +
                                                            "\r\nDBCodePage=" + dbCodePage + "\r\n");
    }
    ~TConverterFixture() { SetACP(936); }
};

TEST(TTranslator, ConvertsThroughTheLoadedLibrary)
{
    TTranslator* t = New<TTranslator>();
    EXPECT_EQ(t->GBToBIG5(GB("检验单")), Big5("檢驗單"));
    EXPECT_EQ(t->BIG5ToGB(Big5("檢驗單")), GB("检验单"));
    EXPECT_EQ(t->GBToBIG5(""), "");
    // Long texts come back whole.
    AnsiString longText;
    for (int i = 0; i < 500; ++i)
        longText += GB("质量");
    EXPECT_EQ(t->GBToBIG5(longText).Length(), longText.Length());
    t->Free();
}

TEST(TTranslator, MissingLibraryOrEntryPointsRaiseTheirTexts)
{
    const AnsiString saved = TTranslator::LibraryFileName();
    struct Case {
        const char* file;
        const char* message;
    } cases[] = {
        {"libNoSuchZidazudovo.so", "Load Library Zidazudovo.dll Error!"},
        {"libm.so.6", "Get Library Procedure Address Error!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TTranslator::SetLibraryFileName(c.file);
        try {
            New<TTranslator>();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    TTranslator::SetLibraryFileName(saved);
}

TEST(TCodeConverter, SettingsDecideWhetherThereIsATranslator)
{
    struct Case {
        int acp;
        const char* ui;
        const char* db;
        int uiMode, dbMode;
        bool translator;
    } cases[] = {
        {936, "936", "936", 0, 0, false},
        {936, "950", "936", 2, 2, true},
        {950, "936", "936", 4, 0, true},
        {936, "936", "950", 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ui) + "/" + c.db + " on " + std::to_string(c.acp));
        TConverterFixture fx(c.acp, c.ui, c.db);
        TCodeConverter* cv = New<TCodeConverter>(nullptr);
        EXPECT_EQ(cv->UICodePage, TCodePage::Parse(c.ui));
        EXPECT_EQ(cv->UIMode, c.uiMode);
        EXPECT_EQ(cv->UIDBMode, c.dbMode);
        EXPECT_EQ(cv->Translator != nullptr, c.translator);
        cv->Free();
    }
}

TEST(TCodeConverter, AMissingLibraryFailsTheConverterWhenOneIsNeeded)
{
    TConverterFixture fx(936, "950");
    const AnsiString saved = TTranslator::LibraryFileName();
    TTranslator::SetLibraryFileName("libNoSuchZidazudovo.so");
    EXPECT_THROW(New<TCodeConverter>(nullptr), Exception);
    TTranslator::SetLibraryFileName(saved);
}

TEST(TCodeConverter, ValuesConvertByMode)
{
    TConverterFixture fx(936, "950");
    TCodeConverter* cv = New<TCodeConverter>(nullptr);
    EXPECT_EQ(cv->ToUI(GB("检验")).AsString(), Big5("檢驗"));
    EXPECT_EQ(cv->FromUI(Big5("檢驗")).AsString(), GB("检验"));
    EXPECT_EQ(cv->DBToUI(GB("检验")).AsString(), Big5("檢驗"));
    EXPECT_EQ(cv->UIToDB(Big5("檢驗")).AsString(), GB("检验"));
    // Numbers come back as text; Null and Empty stay as they are.
    Variant twelve = cv->ToUI(12);
    EXPECT_EQ(twelve.VarType(), varString);
    EXPECT_EQ(twelve.AsString(), "12");
    EXPECT_TRUE(cv->ToUI(Variant()).IsEmpty());
    EXPECT_EQ(cv->ConvertValue(3, GB("检验")).AsString(), GB("检验"));
    // Arrays: each element through its text, nested arrays in place, two
    // dimensions element by element.
    Variant nested = VarArrayOf({GB("单"), 5, VarArrayOf({GB("质")})});
    Variant out = cv->ToUI(nested);
    EXPECT_EQ(out.GetElement({0}).AsString(), Big5("單"));
    EXPECT_EQ(out.GetElement({1}).AsString(), "5");
    EXPECT_EQ(out.GetElement({2}).GetElement({0}).AsString(), Big5("質"));
    Variant grid = VarArrayCreate({0, 1, 0, 0}, varVariant);
    grid.PutElement(Variant(GB("检")), {0, 0});
    grid.PutElement(Variant(), {1, 0});
    Variant converted = cv->ToUI(grid);
    EXPECT_EQ(converted.GetElement({0, 0}).AsString(), Big5("檢"));
    EXPECT_TRUE(converted.GetElement({1, 0}).IsEmpty());
    cv->Free();
}

TEST(TCodeConverter, WithoutTranslatorValuesPassUnchanged)
{
    TConverterFixture fx(936, "936", "950");
    TCodeConverter* cv = New<TCodeConverter>(nullptr);
    EXPECT_EQ(cv->ToUI(GB("检验")).AsString(), GB("检验"));
    EXPECT_EQ(cv->DBToUI(GB("检验")).AsString(), GB("检验"));
    EXPECT_EQ(cv->UIToDB(GB("检验")).AsString(), GB("检验"));
    ScriptedUser().Reset();
    EXPECT_EQ(cv->MessageDlg("", mtError, {mbOK}), 0);
    EXPECT_TRUE(ScriptedUser().Shown().empty());
    cv->Free();
}

TEST(TCodeConverter, SetFontCharsetByMode)
{
    struct Case {
        int mode;
        const char* name;
        int charset;
    } cases[] = {{0, "SimSun", 134}, {1, "SimSun", 134}, {4, "SimSun", 134}, {2, "SimSun", 136},
                 {3, "SimSun", 136}, {5, "Arial", 0}};
    TConverterFixture fx(936, "936");
    TCodeConverter* cv = New<TCodeConverter>(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TFont* font = New<TFont>();
        font->SetName("Arial");
        font->SetCharset(0);
        cv->SetFontCharset(c.mode, font);
        EXPECT_EQ(font->Name(), c.name);
        EXPECT_EQ(font->Charset(), c.charset);
        font->Free();
    }
    cv->Free();
}

// A form with one of each kind the converter handles.
class TConvertForm {
public:
    TConvertForm()
    {
        form = New<TForm>(nullptr);
        form->SetCaption(GB("检验单"));
        form->SetHint(GB("提示"));
        label = Add<TLabel>("lblA");
        label->SetCaption(GB("单号"));
        label->SetHint(GB("单号提示"));
        edit = Add<TEdit>("edtA");
        edit->SetText(GB("文本"));
        combo = Add<TComboBox>("cboA");
        combo->Items()->SetText(GB("合格\r\n不合格\r\n"));
        combo->SetItemIndex(1);
        list = Add<TComboBox>("cboB");
        list->SetStyle(csDropDownList);
        list->Items()->SetText(GB("甲\r\n乙\r\n"));
        memo = Add<TMemo>("memA");
        memo->Lines()->SetText(GB("第一行\r\n"));
        status = Add<TStatusBar>("sbA");
        status->Panels()->Add()->SetText(GB("状态"));
        menu = New<TPopupMenu>(form);
        menu->SetName("pmA");
    }
    ~TConvertForm() { form->Free(); }

    template<typename T>
    T* Add(const char* name)
    {
        T* c = New<T>(form);
        c->SetName(name);
        c->SetParent(form);
        return c;
    }

    TForm* form;
    TLabel* label;
    TEdit* edit;
    TComboBox* combo;
    TComboBox* list;
    TMemo* memo;
    TStatusBar* status;
    TPopupMenu* menu;
};

TEST(TCodeConverter, ConvertFormForABig5InterfaceConvertsTextsFontsAndStyles)
{
    TConverterFixture fx(936, "950");
    TConvertForm f;
    TCodeConverter* cv = New<TCodeConverter>(f.form);
    cv->ConvertForm(f.form, "", false);
    // The caption of the form itself only follows the system code page.
    EXPECT_EQ(f.form->Caption(), GB("检验单"));
    EXPECT_EQ(f.form->Hint(), Big5("提示"));
    EXPECT_EQ(f.label->Caption(), Big5("單號"));
    EXPECT_EQ(f.label->Hint(), Big5("單號提示"));
    EXPECT_EQ(f.label->Font()->Name(), "SimSun");
    EXPECT_EQ(f.label->Font()->Charset(), 136);
    EXPECT_EQ(f.edit->Text(), GB("文本"));
    EXPECT_EQ(f.combo->Items()->Strings(1), Big5("不合格"));
    EXPECT_EQ(f.combo->ItemIndex(), 1);
    EXPECT_EQ(f.combo->Style(), csOwnerDrawFixed);
    EXPECT_EQ(f.list->Style(), csOwnerDrawFixed);
    EXPECT_EQ(f.list->ItemIndex(), 0);
    EXPECT_EQ(f.memo->Lines()->Strings(0), Big5("第一行"));
    EXPECT_EQ(f.status->Panels()->Items(0)->Text(), Big5("狀態"));
    EXPECT_TRUE(f.menu->OwnerDraw());
    EXPECT_EQ(Screen->HintFont()->Charset(), 136);
}

TEST(TCodeConverter, ConvertFormOnABig5SystemWithAGBInterfaceChangesOnlyFontsStylesAndTheCaption)
{
    TConverterFixture fx(950, "936");
    TConvertForm f;
    TCodeConverter* cv = New<TCodeConverter>(f.form);
    ASSERT_EQ(cv->UIMode, 4);
    cv->ConvertForm(f.form, "", false);
    EXPECT_EQ(f.form->Caption(), Big5("檢驗單"));
    EXPECT_EQ(f.label->Caption(), GB("单号"));
    EXPECT_EQ(f.combo->Items()->Strings(1), GB("不合格"));
    EXPECT_EQ(f.label->Font()->Charset(), 134);
    EXPECT_EQ(f.combo->Style(), csOwnerDrawVariable);
    EXPECT_EQ(f.combo->ItemIndex(), 1);
    EXPECT_EQ(f.list->Style(), csOwnerDrawFixed);
    EXPECT_TRUE(f.menu->OwnerDraw());
}

TEST(TCodeConverter, WithoutTranslatorConvertFormChangesNothing)
{
    TConverterFixture fx(936, "936");
    TConvertForm f;
    TCodeConverter* cv = New<TCodeConverter>(f.form);
    const AnsiString fontName = f.label->Font()->Name();
    cv->ConvertForm(f.form, "", true);
    EXPECT_EQ(f.label->Caption(), GB("单号"));
    EXPECT_EQ(f.label->Font()->Name(), fontName);
    EXPECT_EQ(f.combo->Style(), csDropDown);
    EXPECT_FALSE(f.menu->OwnerDraw());
}

TEST(TCodeConverter, ConvertFormByListSparesWhatTheEntriesName)
{
    TConverterFixture fx(936, "950");
    TConvertForm f;
    f.label->SetParentFont(true);
    f.memo->SetParentFont(true);
    TCodeConverter* cv = New<TCodeConverter>(f.form);
    const AnsiString memoFont = f.memo->Font()->Name();
    cv->ConvertFormByList(f.form, VarArrayOf({"MEMA", VarArrayOf({"lblA", "Caption"})}), false);
    EXPECT_EQ(cv->NameList->Count(), 2);
    EXPECT_EQ(cv->NameList->Strings(1), AnsiString("lblA\x03" "Caption"));
    // Listed with "Caption": everything but the caption.
    EXPECT_FALSE(f.label->ParentFont());
    EXPECT_EQ(f.label->Caption(), GB("单号"));
    EXPECT_EQ(f.label->Hint(), Big5("單號提示"));
    EXPECT_EQ(f.label->Font()->Charset(), 136);
    // Listed alone: only ParentFont.
    EXPECT_FALSE(f.memo->ParentFont());
    EXPECT_EQ(f.memo->Lines()->Strings(0), GB("第一行"));
    EXPECT_EQ(f.memo->Font()->Name(), memoFont);
    // Not listed: fully converted.
    EXPECT_EQ(f.status->Panels()->Items(0)->Text(), Big5("狀態"));
}

TEST(TCodeConverter, DeepConversionReachesTheAlignedGridsCellsFontsAndControlLists)
{
    TConverterFixture fx(936, "950");
    TConvertForm f;
    auto* grid = f.Add<TStringAlignGrid>("sg1");
    grid->SetCells(0, 0, GB("条件"));
    grid->SetHintCell(1, 1, GB("提示"));
    grid->SetFontCell(1, 1, grid->Font());
    grid->SetFontFixedCol(2, grid->Font());
    grid->SetFontFixedRow(1, grid->Font());
    grid->SetControlCol(1, ccPickList, GB("等于\t=\r\n"));
    grid->SetControlRow(2, ccPickList, GB("甲"));
    grid->SetControlCell(2, 2, ccCheckBox, GB("是\r\n否"));
    TCodeConverter* cv = New<TCodeConverter>(f.form);
    cv->ConvertForm(f.form, "", false);
    EXPECT_EQ(grid->Cells(0, 0), GB("条件")) << "only a deep conversion walks the cells";
    cv->ConvertForm(f.form, "", true);
    EXPECT_EQ(grid->Cells(0, 0), Big5("條件"));
    EXPECT_EQ(grid->HintCell(1, 1), Big5("提示"));
    for (TFont* font : {grid->FontCell(1, 1), grid->FontFixedCol(2), grid->FontFixedRow(1)})
        EXPECT_EQ(font->Charset(), 136);
    EXPECT_EQ(grid->ControlCol(1)->Items()->Strings(0), Big5("等於\t="));
    EXPECT_EQ(grid->ControlRow(2)->Items()->Strings(0), Big5("甲"));
    EXPECT_EQ(grid->ControlCell(2, 2)->UncheckedValue(), Big5("否"));
}

TEST(TCodeConverter, DeepConversionReachesEveryNodeOfATreeView)
{
    TConverterFixture fx(936, "950");
    TConvertForm f;
    auto* tree = f.Add<TTreeView>("tvA");
    TTreeNode* root = tree->Items()->Add(nullptr, GB("检验"));
    TTreeNode* child = tree->Items()->AddChild(root, GB("单号"));
    TTreeNode* grandChild = tree->Items()->AddChild(child, GB("状态"));
    TTreeNode* second = tree->Items()->Add(root, GB("质量"));
    TCodeConverter* cv = New<TCodeConverter>(f.form);
    cv->ConvertForm(f.form, "", false);
    EXPECT_EQ(root->Text(), GB("检验")) << "only a deep conversion walks the nodes";
    cv->ConvertForm(f.form, "", true);
    EXPECT_EQ(root->Text(), Big5("檢驗"));
    EXPECT_EQ(child->Text(), Big5("單號"));
    EXPECT_EQ(grandChild->Text(), Big5("狀態"));
    EXPECT_EQ(second->Text(), Big5("質量"));
}

TEST(TCodeConverter, ABig5InterfaceGetsAListViewsColumnsItemsAndShownSubItemsConverted)
{
    struct Case {
        const char* uiCodePage;
        int acp;
        bool converted;
    };
    for (const Case& c : {Case{"950", 936, true}, Case{"936", 950, false}}) {
        SCOPED_TRACE(c.uiCodePage);
        TConverterFixture fx(c.acp, c.uiCodePage);
        TConvertForm f;
        auto* empty = f.Add<TListView>("lvEmpty");
        empty->Columns()->Add()->SetCaption(GB("检验"));
        auto* lv = f.Add<TListView>("lvA");
        lv->Columns()->Add()->SetCaption(GB("单号"));
        lv->Columns()->Add()->SetCaption(GB("状态"));
        TListItem* item = lv->Items()->Add();
        item->SetCaption(GB("质量"));
        item->SubItems()->Add(GB("检验"));
        item->SubItems()->Add(GB("单号")); // no column shows it
        TCodeConverter* cv = New<TCodeConverter>(f.form);
        cv->ConvertForm(f.form, "", false);
        auto expected = [&](const char* gb, const char* big5) { return c.converted ? Big5(big5) : GB(gb); };
        EXPECT_EQ(empty->Columns()->Items(0)->Caption(), expected("检验", "檢驗"));
        EXPECT_EQ(lv->Columns()->Items(0)->Caption(), expected("单号", "單號"));
        EXPECT_EQ(lv->Columns()->Items(1)->Caption(), expected("状态", "狀態"));
        EXPECT_EQ(item->Caption(), expected("质量", "質量"));
        EXPECT_EQ(item->SubItems()->Strings(0), expected("检验", "檢驗"));
        EXPECT_EQ(item->SubItems()->Strings(1), GB("单号"));
    }
}

TEST(TCodeConverter, MessageDlgIsCaptionedByTheOwnerAndPadded)
{
    TConverterFixture fx(936, "950");
    TConvertForm f;
    f.form->SetWindowState(wsMinimized);
    TCodeConverter* cv = New<TCodeConverter>(f.form);
    ScriptedUser().Reset();
    AnsiString shownText, shownCaption;
    int charset = 0;
    ScriptedUser().ActOnForm("TForm", [&](TCustomForm* dlg) {
        shownCaption = dlg->Caption();
        shownText = static_cast<TControl*>(dlg->FindComponent("Message"))->Caption();
        charset = dlg->Font()->Charset();
        dlg->SetModalResult(mrCancel);
    });
    EXPECT_EQ(cv->MessageDlg(GB("确定?"), mtConfirmation, mbOKCancel), mrCancel);
    EXPECT_TRUE(ScriptedUser().Done());
    EXPECT_EQ(shownCaption, GB("检验单"));
    // The system code page is 936, so six blanks follow the text.
    EXPECT_EQ(shownText, GB("确定?") + "      ");
    EXPECT_EQ(charset, 136);
    EXPECT_EQ(f.form->WindowState(), wsNormal);
    ScriptedUser().Reset();
}

TEST(TCodePage950Extension, ExtraPairsDecodeAndEncode)
{
    TCodePage950Extension ext;
    char16_t ch = 0;
    ASSERT_TRUE(ext.Decode(0x81, 0x80, ch));
    EXPECT_EQ(ch, 0xA001);
    ASSERT_TRUE(ext.Decode(0xFE, 0xA0, ch));
    EXPECT_EQ(ch, 0xC07E);
    ASSERT_TRUE(ext.Decode(0xA3, 0xC0, ch));
    EXPECT_EQ(ch, 0xC101);
    ASSERT_TRUE(ext.Decode(0xA3, 0xFE, ch));
    EXPECT_EQ(ch, 0xC13F);
    EXPECT_FALSE(ext.Decode(0xA3, 0xE0, ch));
    EXPECT_FALSE(ext.Decode(0xA4, 0x40, ch));

    unsigned char lead = 0, trail = 0;
    ASSERT_TRUE(ext.Encode(0xA001, lead, trail));
    EXPECT_EQ(lead, 0x81);
    EXPECT_EQ(trail, 0x80);
    ASSERT_TRUE(ext.Encode(0xC101, lead, trail));
    EXPECT_EQ(lead, 0xA3);
    EXPECT_EQ(trail, 0xC0);
    EXPECT_FALSE(ext.Encode(0xC121, lead, trail));
    EXPECT_FALSE(ext.Encode(0x4E00, lead, trail));
}

TEST(TCodePage950Extension, InForceOnlyOnABig5SystemUnlessSwitchedOff)
{
    struct Case {
        int acp;
        const char* useKBIG5; // nullptr: no value
        bool inForce;
    } cases[] = {{950, nullptr, true}, {950, "1", true}, {950, "0", false}, {936, nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.acp) + " " + (c.useKBIG5 ? c.useKBIG5 : "-"));
        THostFixture fx;
        fx.SetHostKey("C:\\Halvern\\Client\\", "");
        if (c.useKBIG5) {
            TRegistry* reg = New<TRegistry>();
            reg->SetRootKey(HKEY_LOCAL_MACHINE);
            reg->OpenKey(detail::HostRegistryKey, true);
            reg->WriteString("UseKBIG5", c.useKBIG5);
            reg->Free();
        }
        SetACP(c.acp);
        EXPECT_EQ(ApplyCodePage950Extension(), c.inForce);
        const WideString decoded = AnsiToWide(AnsiString("\x81\x80"));
        if (c.inForce) {
            EXPECT_EQ(decoded, WideString(u"\xA001"));
            EXPECT_EQ(WideToAnsi(WideString(u"\xA001")), AnsiString("\x81\x80"));
            // A3 E0 is not in the table and decodes as code page 950 does.
            const WideString withExtension = AnsiToWide(AnsiString("\xA3\xE0"), 950);
            SetCodePageExtension(950, nullptr);
            EXPECT_EQ(withExtension, AnsiToWide(AnsiString("\xA3\xE0"), 950));
        }
        SetACP(936);
        ApplyCodePage950Extension();
        EXPECT_EQ(CodePageExtension(950), nullptr);
    }
}

} // namespace
