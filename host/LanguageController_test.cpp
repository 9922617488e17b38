/*
 * Checks how language texts reach components, on a small form with a panel, label, combo box and
 * grid-like control that is built anew for each test. Most tests hand XML text to a controller,
 * activate it and let its reader walk the form, then compare the properties. The tests on folders,
 * messages and package files work on the client's MultiLanguage folder instead, and what they
 * expect follows from the interface code page written to HalvernC.ini. The last test calls the
 * property path functions directly on a label, without XML or fixture.
 */
#include "host/LanguageController.h"

#include "host/HostTesting_test.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/core/Collection.h"
#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/grids/DBGrids.h"
#include "platform/ui/stdctrls/ExtCtrls.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/core/Graphics.h"
#include "platform/ui/stdctrls/StdCtrls.h"
#include "platform/ui/gridkit/wwdbgrid.h"

#include <gtest/gtest.h>

namespace {

using host_testing::THostFixture;

// A column title, a column and a grid-like control whose published Columns
// is a collection, as a grid's columns are reached by language files.
class TTestTitle : public TPersistent {
    KW_CLASS(TTestTitle, TPersistent)
public:
    const AnsiString& Caption() const { return m_caption; }
    void SetCaption(const AnsiString& v) { m_caption = v; }
    static void DeclareProperties(TPropertyRegistrar& r)
    {
        r.For<TTestTitle>().String("Caption", &TTestTitle::Caption, &TTestTitle::SetCaption);
    }

private:
    AnsiString m_caption;
};

// Its title is published as an object, so a path such as Columns.Items_2.Title.Caption has to step
// through column and title before it reaches a text.
class TTestColumn : public TCollectionItem {
    KW_CLASS(TTestColumn, TCollectionItem)
public:
    TTestTitle* Title() const { return m_title.get(); }
    static void DeclareProperties(TPropertyRegistrar& r) { r.For<TTestColumn>().Class("Title", &TTestColumn::Title); }

private:
    // The title comes from New, so the pointer carries a deleter that calls Free instead of using
    // plain delete.
    std::unique_ptr<TTestTitle, void (*)(TTestTitle*)> m_title{New<TTestTitle>(), [](TTestTitle* t) { t->Free(); }};
};

class TTestGrid : public TWinControl {
    KW_CLASS(TTestGrid, TWinControl)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        // The collection makes its own items from the class reference, which is why Column can
        // cast an item to TTestColumn. Three items give the valid indexes 0 to 2.
        m_columns = New<TCollection>(TCollectionItemClass(TTestColumn::StaticClass()));
        for (int i = 0; i < 3; ++i)
            m_columns->Add();
    }
    void Destroy() override
    {
        // The columns belong to the grid and go before the inherited part is torn down.
        FreeAndNil(m_columns);
        inherited::Destroy();
    }
    TCollection* Columns() const { return m_columns; }
    TTestColumn* Column(int i) const { return static_cast<TTestColumn*>(m_columns->Items(i)); }
    static void DeclareProperties(TPropertyRegistrar& r) { r.For<TTestGrid>().Class("Columns", &TTestGrid::Columns); }

private:
    TCollection* m_columns = nullptr;
};

class TfrmLangTest : public TForm {
    KW_CLASS(TfrmLangTest, TForm)
};

// Holds the form and the controls the tests share. The form owns each control made by Add, so
// freeing the form in TearDown frees them too, and tests need not free what they add.
class TLanguageFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        fx.SetHostKey("C:\\Halvern\\Client\\", "C:\\Halvern\\Server\\");
        // 936 makes the Simplified Chinese folder CHS the starting point; a test that needs
        // another language calls UseCodePage again.
        UseCodePage("936");
        form = New<TfrmLangTest>(nullptr);
        form->SetName("frmLangTest");
        pnl = Add<TPanel>("pnlHead", form);
        lbl = Add<TLabel>("lblNo", pnl);
        lbl->SetCaption("No");
        cbo = Add<TComboBox>("cboKind", pnl);
        cbo->Items()->SetText("a\r\nb\r\n");
        // The second item is selected so that a test can tell whether the selection survives a
        // rewrite of the items.
        cbo->SetItemIndex(1);
        grid = Add<TTestGrid>("gdBody", form);
    }
    void TearDown() override { form->Free(); }

    void UseCodePage(const char* codePage)
    {
        // Replaces the whole file, leaving UICodePage as its only setting.
        fx.WriteFile("C:\\Halvern\\Client\\HalvernC.ini", std::string("[CodePage]\r\nUICodePage=") + codePage + "\r\n");
    }
    template<typename T>
    T* Add(const char* name, TWinControl* parent)
    {
        // The owner is the form whatever the parent is. The reader finds components through
        // ownership, so a label placed on the panel is still reached from the form.
        T* c = New<T>(form);
        c->SetName(name);
        c->SetParent(parent);
        return c;
    }
    // Loads the XML into a controller and applies it to the form.
    void Apply(const std::string& utf8Xml, TLanguageController* lc = nullptr)
    {
        // A controller passed in stays the caller's to free, and may carry an exclude list or
        // events set beforehand; without one, a temporary controller is made and freed here.
        TLanguageController* own = lc ? lc : New<TLanguageController>(nullptr);
        // The literals are UTF-8 while the controller's lines hold text in the system code page,
        // hence the conversion. The lines must be set before activation, because changing them
        // deactivates the controller.
        own->XMLLines()->SetText(Utf8ToAnsi(utf8Xml));
        own->SetActive(true);
        own->ActiveReader()->Read(form);
        if (!lc)
            own->Free();
    }

    THostFixture fx;
    TfrmLangTest* form = nullptr;
    TPanel* pnl = nullptr;
    TLabel* lbl = nullptr;
    TComboBox* cbo = nullptr;
    TTestGrid* grid = nullptr;
};

TEST_F(TLanguageFiles, LangFolderFollowsTheInterfaceCodePage)
{
    struct Case {
        const char* codePage;
        const char* folder;
    } cases[] = {
        {"936", "C:\\Halvern\\Client\\MultiLanguage\\CHS\\"},
        {"950", "C:\\Halvern\\Client\\MultiLanguage\\CHT\\"},
        {"437", "C:\\Halvern\\Client\\MultiLanguage\\ENG\\"},
        {"1252", ""},
    };
    // All three folders exist before the loop, so the empty answer for 1252 can only come from the
    // code page having no language.
    for (const char* code : {"CHS", "CHT", "ENG"})
        ForceDirectories(AnsiString("C:\\Halvern\\Client\\MultiLanguage\\") + code);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        UseCodePage(c.codePage);
        EXPECT_EQ(LangFolder(dtClient), c.folder);
    }
    UseCodePage("950");
    // Now the code page has a language but its folder is gone, the other way to an empty answer.
    RemoveDir("C:\\Halvern\\Client\\MultiLanguage\\CHT");
    EXPECT_EQ(LangFolder(dtClient), "");
}

TEST_F(TLanguageFiles, GetLangMessageReadsMsgOrGivesTheDefault)
{
    // The text is written in GB bytes to match the encoding its XML header declares.
    fx.WriteFile("C:\\Halvern\\Client\\MultiLanguage\\CHS\\TdmRadical.Lng",
                 GB("<?xml version=\"1.0\" encoding=\"GB2312\"?><TdmRadical><sCompany Msg=\"公司\"/>"
                    "<sEmpty Msg=\"\"/><sNoMsg Text=\"x\"/></TdmRadical>")
                     .str());
    EXPECT_EQ(GetLangMessage(dtClient, "TdmRadical", "sCompany", "dflt"), GB("公司"));
    // An attribute that is present but empty counts as a message; only a missing Msg, as in sNoMsg
    // below, gives the default.
    EXPECT_EQ(GetLangMessage(dtClient, "TdmRadical", "sEmpty", "dflt"), "");
    EXPECT_EQ(GetLangMessage(dtClient, "TdmRadical", "sNoMsg", "dflt"), "dflt");
    EXPECT_EQ(GetLangMessage(dtClient, "TdmRadical", "sMissing", "dflt"), "dflt");
    EXPECT_EQ(GetLangMessage(dtClient, "TdmOther", "sCompany", "dflt"), "dflt");
    // A name that cannot be looked up as an element must end in the default as well, not in an
    // exception.
    EXPECT_EQ(GetLangMessage(dtClient, "TdmRadical", "bad name[", "dflt"), "dflt");
    fx.WriteFile("C:\\Halvern\\Client\\MultiLanguage\\CHS\\TdmBroken.Lng", "<a><b></a>");
    EXPECT_EQ(GetLangMessage(dtClient, "TdmBroken", "b", "dflt"), "dflt");
}

TEST_F(TLanguageFiles, RootAndComponentElementsSetPropertiesByPath)
{
    // The first lblNo sits inside another element and still wins over the later one directly under
    // the root, since the first match at any depth is used. Nothing.At and NoSuch name no property
    // and must not stop the attributes around them.
    Apply("<TfrmLangTest Caption='单据' Hint=' h '>"
          "<any><lblNo Caption='单号' Font.Name='Tahoma' Font.Color='clRed' Font.Style='[fsBold]' Nothing.At='x'"
          " NoSuch='y'/></any>"
          "<lblNo Caption='second element ignored'/>"
          "<cboKind Items_3='丁' Items_0='甲'/>"
          "<gdBody Columns.Items_2.Title.Caption='数量' Columns.Items_9.Title.Caption='none'/>"
          "</TfrmLangTest>");
    EXPECT_EQ(form->Caption(), GB("单据"));
    // Blanks around a string value are kept, unlike those around enumeration or colour names.
    EXPECT_EQ(form->Hint(), " h ");
    EXPECT_EQ(lbl->Caption(), GB("单号"));
    EXPECT_EQ(lbl->Font()->Name(), "Tahoma");
    EXPECT_EQ(lbl->Font()->Color(), clRed);
    EXPECT_TRUE(lbl->Font()->Style().Contains(fsBold));
    ASSERT_EQ(cbo->Items()->Count(), 4);
    EXPECT_EQ(cbo->Items()->Strings(0), GB("甲"));
    EXPECT_EQ(cbo->Items()->Strings(2), "");
    EXPECT_EQ(cbo->Items()->Strings(3), GB("丁"));
    EXPECT_EQ(cbo->ItemIndex(), 1);
    EXPECT_EQ(grid->Column(2)->Title()->Caption(), GB("数量"));
    EXPECT_EQ(grid->Column(0)->Title()->Caption(), "");
}

TEST_F(TLanguageFiles, DataGridColumnTitlesAreReachedByPath)
{
    auto* db = Add<TDBGrid>("gdData", form);
    auto* ww = Add<TwwDBGrid>("gdWw", form);
    // Both grid classes are filled through their common base, giving each the column indexes 0 to
    // 2.
    for (TCustomDBGrid* g : {static_cast<TCustomDBGrid*>(db), static_cast<TCustomDBGrid*>(ww)})
        for (const char* f : {"cItem", "cQty", "cUnit"})
            g->Columns()->Add()->SetFieldName(f);
    Apply("<r><gdData Columns.Items_1.Title.Caption='数量' Columns.Items_2.Width='90'"
          " Columns.Items_0.Title.Font.Color='clRed' Columns.Items_7.Title.Caption='none'/>"
          "<gdWw Columns.Items_2.Title.Caption='单位' Columns.Items_0.Title.Alignment='taCenter'/></r>");
    EXPECT_EQ(db->Columns()->Items(1)->Title()->Caption(), GB("数量"));
    EXPECT_EQ(db->Columns()->Items(2)->Title()->Caption(), "cUnit") << "an unset title is the field's";
    EXPECT_EQ(db->Columns()->Items(2)->Width(), 90);
    EXPECT_EQ(db->Columns()->Items(0)->Title()->Font()->Color(), clRed);
    EXPECT_EQ(db->Columns()->Count(), 3) << "a column past the end is left alone";
    EXPECT_EQ(ww->Columns()->Items(2)->Title()->Caption(), GB("单位"));
    EXPECT_EQ(ww->Columns()->Items(0)->Title()->Alignment(), taCenter);
}

TEST_F(TLanguageFiles, ListViewColumnsAndItemsAndTreeViewNodesAreReachedByPath)
{
    auto* lv = Add<TListView>("lvItems", form);
    for (const char* c : {"cItem", "cQty"})
        lv->Columns()->Add()->SetCaption(c);
    for (const char* c : {"i0", "i1"})
        lv->Items()->Add()->SetCaption(c);
    auto* tv = Add<TTreeView>("tvKinds", form);
    // The nodes are numbered through the whole tree: r is 0, c0 is 1 and c1 is 2, so Items_2 means
    // the second child and not a third root.
    TTreeNode* root = tv->Items()->Add(nullptr, "r");
    tv->Items()->AddChild(root, "c0");
    tv->Items()->AddChild(root, "c1");
    // Kept because Columns_5.Width names a missing column, and its last part must not be applied
    // to the list view's own Width.
    const int width = lv->Width();
    // A column is addressed in both forms, Columns_1 and Columns.Items_0.
    Apply("<r><lvItems Columns_1.Caption='数量' Columns.Items_0.Width='80' Items_1.Caption='第二'"
          " Items_0.ImageIndex='3' Columns_5.Width='9'/>"
          "<tvKinds Items_2.Text='乙' Items_0.ImageIndex='4' Items_9.Hint='none'/></r>");
    EXPECT_EQ(lv->Columns()->Items(1)->Caption(), GB("数量"));
    EXPECT_EQ(lv->Columns()->Items(0)->Caption(), "cItem");
    EXPECT_EQ(lv->Columns()->Items(0)->Width(), 80);
    EXPECT_EQ(lv->Items()->Item(1)->Caption(), GB("第二"));
    EXPECT_EQ(lv->Items()->Item(0)->Caption(), "i0");
    EXPECT_EQ(lv->Columns()->Count(), 2) << "a column past the end is left alone";
    EXPECT_EQ(lv->Width(), width) << "and so is the list view itself";
    EXPECT_EQ(tv->Items()->Item(2)->Text(), GB("乙"));
    EXPECT_EQ(tv->Items()->Item(1)->Text(), "c0");
    EXPECT_EQ(tv->Items()->Item(0)->Text(), "r");
    EXPECT_EQ(tv->Hint(), "") << "a node past the end is no target";
    // Items and nodes publish nothing else: the other names change nothing.
    EXPECT_EQ(lv->Items()->Item(0)->ImageIndex(), -1);
}

TEST_F(TLanguageFiles, ExcludedComponentsKeepTheirTextsButTheirOwnedOnesDoNot)
{
    // The label is owned by a panel that is excluded by name (with blanks
    // and another letter case); the panel's own element is skipped.
    TPanel* inner = New<TPanel>(pnl);
    inner->SetName("pnlInner");
    inner->SetCaption("inner");
    pnl->SetCaption("panel");
    TLanguageController* lc = New<TLanguageController>(nullptr);
    lc->ExcludeControls()->SetText(" PNLHEAD \r\n");
    Apply("<r><pnlHead Caption='P'/><pnlInner Caption='I'/><lblNo Caption='L'/></r>", lc);
    EXPECT_EQ(pnl->Caption(), "panel");
    EXPECT_EQ(inner->Caption(), "I");
    EXPECT_EQ(lbl->Caption(), "L");
    lc->Free();
}

TEST_F(TLanguageFiles, ActivationEventsAndFailures)
{
    std::string trace;
    // Writes each event into one string, so a single comparison checks both which events came and
    // in what order. It lives on the stack and outlasts the controller, which is freed at the end
    // of the test.
    struct TTracer : TObject {
        std::string* out;
        void Before(TObject*) { *out += "BeforeOpen;"; }
        void After(TObject*) { *out += "AfterOpen;"; }
        void BeforeC(TObject*) { *out += "BeforeClose;"; }
        void AfterC(TObject*) { *out += "AfterClose;"; }
        void Load(TComponent* c, const IXMLDOMNode& n)
        {
            *out += "Load:" + c->Name().str() + "@" + AnsiString(n.nodeName()).str() + ";";
        }
    } tracer;
    tracer.out = &trace;
    TLanguageController* lc = New<TLanguageController>(nullptr);
    lc->BeforeOpen = MakeEvent(&tracer, &TTracer::Before);
    lc->AfterOpen = MakeEvent(&tracer, &TTracer::After);
    lc->BeforeClose = MakeEvent(&tracer, &TTracer::BeforeC);
    lc->AfterClose = MakeEvent(&tracer, &TTracer::AfterC);
    lc->BeforeLoadComponent = MakeEvent(&tracer, &TTracer::Load);

    // No document is loaded yet, so asking for the reader raises instead of returning null.
    EXPECT_THROW(lc->ActiveReader(), LanguageControllerError);
    try {
        // There is neither XML text nor a file name here, and the message is checked too, which
        // EXPECT_THROW could not do.
        lc->SetActive(true);
        ADD_FAILURE() << "no exception";
    } catch (const LanguageControllerError& e) {
        EXPECT_EQ(e.Message(), "Cannot Find File !");
    }
    lc->XMLLines()->SetText("<r><b></r>");
    // A failed parse must leave the controller inactive, so that it can be given other text and
    // activated again.
    EXPECT_THROW(lc->SetActive(true), LanguageControllerError);
    EXPECT_FALSE(lc->Active());

    lc->SetFileName("C:\\x.Lng");
    // Giving text drops the file name, so the file x.Lng is not what gets loaded below.
    lc->XMLLines()->SetText("<r><lblNo/></r>");
    EXPECT_EQ(lc->FileName(), "");
    // Drops whatever the failed activations above have traced.
    trace.clear();
    lc->SetActive(true);
    lc->ActiveReader()->Read(form);
    // The reverse of the step above: a new file name clears the text and closes the loaded
    // document.
    lc->SetFileName("C:\\y.Lng");
    EXPECT_FALSE(lc->Active());
    EXPECT_TRUE(lc->XMLLines()->Text().IsEmpty());
    // Only the form and lblNo are traced, as the other components have no element in the document.
    // The form is paired with the root element r, whose tag need not match its name or class.
    EXPECT_EQ(trace, "BeforeOpen;AfterOpen;Load:frmLangTest@r;Load:lblNo@lblNo;BeforeClose;AfterClose;");
    lc->Free();
}

TEST_F(TLanguageFiles, ActiveSetWhileLoadingWaitsForTheEndOfLoading)
{
    TLanguageController* lc = New<TLanguageController>(nullptr);
    lc->XMLLines()->SetText("<r/>");
    // Stands for a controller being read from a form stream, where Active may arrive before the
    // other properties.
    lc->BeginLoading();
    lc->SetActive(true);
    EXPECT_FALSE(lc->Active());
    lc->EndLoading();
    EXPECT_TRUE(lc->Active());
    lc->Free();
}

TEST_F(TLanguageFiles, QvLangControllerNamesThePackageFile)
{
    // The folder has to exist before the package name is set, because the file name is built at
    // that moment and LangFolder gives an empty string for a missing folder.
    ForceDirectories("C:\\Halvern\\Client\\MultiLanguage\\CHS");
    fx.WriteFile("C:\\Halvern\\Client\\MultiLanguage\\CHS\\TfrmLangTest.Lng",
                 GB("<?xml version=\"1.0\" encoding=\"GB2312\"?><TfrmLangTest Caption=\"检验\"/>").str());
    // The form owns this controller, so TearDown frees it along with the form.
    TQvLangController* lc = New<TQvLangController>(form);
    lc->SetLangPackageName("TfrmLangTest");
    EXPECT_EQ(lc->FileName(), "C:\\Halvern\\Client\\MultiLanguage\\CHS\\TfrmLangTest.Lng");
    ASSERT_TRUE(FileExists(lc->FileName()));
    lc->SetActive(true);
    lc->ActiveReader()->Read(form);
    EXPECT_EQ(form->Caption(), GB("检验"));
}

TEST(SetPropByPath, SetsThroughObjectsAndIgnoresWhatIsNotThere)
{
    TLabel* label = New<TLabel>(nullptr);
    // The text 12 is converted to the integer type of the property.
    SetPropByPath(label, "Font.Size", Variant("12"));
    EXPECT_EQ(label->Font()->Size(), 12);
    SetPropByPath(label, "Color", Variant(" clBlue "));
    EXPECT_EQ(label->Color(), clBlue);
    SetPropByPath(label, "Cursor", Variant(" crHourGlass "));
    EXPECT_EQ(label->Cursor(), crHourGlass);
    SetPropByPath(label, "Alignment", Variant(" taCenter "));
    EXPECT_EQ(GetEnumProp(label, "Alignment"), "taCenter");
    // An unknown last name is ignored without an exception, while an unknown object on the way, as
    // in Missing.Name below, is a failure.
    SetPropByPath(label, "NoSuch", Variant("1"));
    EXPECT_FALSE(TrySetPropByPath(label, "Width", Variant("wide")));
    EXPECT_FALSE(TrySetPropByPath(label, "Missing.Name", Variant("x")));
    EXPECT_EQ(GetClassProp(label, "Font"), label->Font());
    // Caption is published but holds a string, so there is no object to return.
    EXPECT_EQ(GetClassProp(label, "Caption"), nullptr);
    label->Free();
}

} // namespace
