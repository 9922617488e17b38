// The form's code-page converter and its language files reach the control
// library's texts as they reach the platform's: captions (a labelled
// edit's is its label's), button hints, item lists and grid columns.
#include "controls/BtChkBox.h"
#include "controls/DBLabel.h"
#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "controls/QvzEdit.h"

#include "host/CodeConverter.h"
#include "host/HostTesting_test.h"
#include "host/LanguageController.h"

#include "platform/db/DBClient.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/core/Forms.h"

#include <gtest/gtest.h>

namespace {

// The sources are written in UTF-8, while the converted controls hold bytes of code page 950.
AnsiString Big5(const char* utf8) { return Utf8ToAnsi(utf8, 950); }

TEST(ControlLibraryTexts, ABig5InterfaceConvertsCaptionsHintsAndItems)
{
    host_testing::THostFixture fx;
    fx.SetHostKey("C:\\Halvern\\Client\\", "C:\\Halvern\\Server\\");
    fx.WriteFile("C:\\Halvern\\Client\\HalvernC.ini", "[CodePage]\r\nUICodePage=950\r\nDBCodePage=936\r\n");
    TForm* form = New<TForm>(nullptr);
    // Works for any control type and hands back the same pointer type, so each control keeps its
    // own methods.
    auto add = [&](auto* c, const char* name) {
        c->SetName(name);
        c->SetParent(form);
        return c;
    };
    auto* ed = add(New<TQvBtnDBEdit>(form), "edSupplier");
    ed->SetCaption(GB("供应商"));
    ed->SetButtonHint(GB("开窗查询"));
    ed->SetText(GB("文本"));
    auto* cbo = add(New<TQvComboBox>(form), "cbTopRow");
    cbo->SetCaption(GB("总信息笔数限制"));
    cbo->Items()->Add(GB("全部"));
    auto* chk = add(New<TBitCheckBox>(form), "chkUrgent");
    chk->SetCaption(GB("急料"));
    // This label gets no caption here; the check below expects its built-in one in converted form.
    auto* lbl = add(New<TDBLabel>(form), "lblNote");
    auto* pg = add(New<TExtPageControl>(form), "pgHead");
    // A page is placed through its page control and not through the helper, which would give it
    // the form as parent.
    auto* page = New<TTabSheet>(form);
    page->SetName("tbsHead1");
    page->SetPageControl(pg);
    page->SetCaption(GB("详细字段"));

    TCodeConverter* cv = New<TCodeConverter>(form);
    cv->ConvertForm(form, "", false);
    EXPECT_EQ(ed->Caption(), Big5("供應商"));
    EXPECT_EQ(ed->Button()->Hint(), Big5("開窗查詢"));
    EXPECT_EQ(ed->Text(), GB("文本")); // data, not a caption
    EXPECT_EQ(cbo->Caption(), Big5("總信息筆數限制"));
    EXPECT_EQ(cbo->Items()->Strings(0), Big5("全部"));
    EXPECT_EQ(chk->Caption(), Big5("急料"));
    EXPECT_EQ(lbl->Caption(), Big5("掛靠標籤"));
    EXPECT_EQ(page->Caption(), Big5("詳細字段"));
    // The controls and the converter were created with the form as owner and go with it.
    form->Free();
}

TEST(ControlLibraryTexts, LanguageFilesSetCaptionsHintsItemsAndColumnTitlesByPath)
{
    host_testing::THostFixture fx;
    TForm* form = New<TForm>(nullptr);
    auto add = [&](auto* c, const char* name) {
        c->SetName(name);
        c->SetParent(form);
        return c;
    };
    auto* ed = add(New<TQvBtnDBEdit>(form), "edInspector");
    auto* cbo = add(New<TQvDBComboBox>(form), "cboLevel");
    // The item has to exist beforehand, as the language file replaces it by its index.
    cbo->Items()->Add("MA");
    auto* chk = add(New<TBitCheckBox>(form), "chkUrgent");
    auto* pg = add(New<TExtPageControl>(form), "pgHead");
    auto* page = New<TTabSheet>(form);
    page->SetName("tbsHead1");
    page->SetPageControl(pg);
    auto* cds = New<TClientDataSet>(form);
    cds->FieldDefs()->Add("TB004", ftString, 10);
    cds->FieldDefs()->Add("TB005", ftFloat);
    // The field definitions must be complete by now, since the data set is built from them.
    cds->CreateDataSet();
    auto* src = New<TDataSource>(form);
    src->SetDataSet(cds);
    auto* grid = add(New<TFDBGrid>(form), "gdBody");
    grid->SetDataSource(src);
    grid->Columns()->Add()->SetFieldName("TB004");
    // The second column has index 1, the one the language file addresses.
    grid->Columns()->Add()->SetFieldName("TB005");

    // Without an owner the controller is not freed with the form, so it is freed by hand after
    // reading.
    TLanguageController* lc = New<TLanguageController>(nullptr);
    // An element is named after a component and an attribute after a property. A dotted path leads
    // into nested objects and a number after the underscore picks an element, so
    // Columns.Items_1.Title.Caption is the title of the second column.
    lc->XMLLines()->SetText(GB("<r><edInspector Caption='检验员' ButtonHint='开窗'/><cboLevel Items_0='主要'/>"
                               "<chkUrgent Caption='急料'/><tbsHead1 Caption='详细字段'/>"
                               "<gdBody Columns.Items_1.Title.Caption='数量'/></r>"));
    // The controller is made active before its reader is asked for.
    lc->SetActive(true);
    lc->ActiveReader()->Read(form);
    lc->Free();
    // Read from the label itself, to show that the Caption attribute got through to it.
    EXPECT_EQ(ed->EditLabel()->Caption(), GB("检验员"));
    EXPECT_EQ(ed->Button()->Hint(), GB("开窗"));
    EXPECT_EQ(cbo->Items()->Strings(0), GB("主要"));
    EXPECT_EQ(chk->Caption(), GB("急料"));
    EXPECT_EQ(page->Caption(), GB("详细字段"));
    EXPECT_EQ(grid->Columns()->Items(1)->Title()->Caption(), GB("数量"));
    form->Free();
}

} // namespace
