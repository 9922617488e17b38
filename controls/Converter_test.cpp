// The form's code-page converter reaches the control library's texts as it
// reaches the platform's: captions (a labelled edit's is its label's),
// button hints and item lists.
#include "controls/BtChkBox.h"
#include "controls/DBLabel.h"
#include "controls/ExtPage.h"
#include "controls/QvzEdit.h"

#include "host/CodeConverter.h"
#include "host/HostTesting_test.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Forms.h"

#include <gtest/gtest.h>

namespace {

// The expected texts are written in traditional characters and encoded in code page 950, so a
// comparison checks both the character mapping and the bytes.
AnsiString Big5(const char* utf8) { return Utf8ToAnsi(utf8, 950); }

TEST(ControlLibraryTexts, ABig5InterfaceConvertsCaptionsHintsAndItems)
{
    host_testing::THostFixture fx;
    fx.SetHostKey("C:\\Halvern\\Client\\", "C:\\Halvern\\Server\\");
    // The interface page differs from the database page, which is what gives ConvertForm something
    // to do: the captions below are set as simplified Chinese and must come out as Big5.
    fx.WriteFile("C:\\Halvern\\Client\\HalvernC.ini", "[CodePage]\r\nUICodePage=950\r\nDBCodePage=936\r\n");
    TForm* form = New<TForm>(nullptr);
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
    // No caption is set here, so the text expected below is the default one that TDBLabel::Create
    // assigns, after conversion.
    auto* lbl = add(New<TDBLabel>(form), "lblNote");
    auto* pg = add(New<TExtPageControl>(form), "pgHead");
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
    // These two characters look alike in both scripts but have different bytes in the two code
    // pages, so an unconverted item would still fail.
    EXPECT_EQ(cbo->Items()->Strings(0), Big5("全部"));
    EXPECT_EQ(chk->Caption(), Big5("急料"));
    EXPECT_EQ(lbl->Caption(), Big5("掛靠標籤"));
    EXPECT_EQ(page->Caption(), Big5("詳細字段"));
    form->Free();
}

} // namespace
