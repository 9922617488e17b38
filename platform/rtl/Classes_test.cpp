#include "platform/rtl/Classes.h"

#include "platform/rtl/TypInfo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string g_trace;

enum TColorMode { cmNone, cmLight, cmDark };
KW_ENUM_TYPEINFO(TColorMode, cmNone, cmLight, cmDark)

enum TStyleItem { stBold, stItalic, stUnderline };
using TStyles = TSet<TStyleItem>;
KW_ENUM_TYPEINFO(TStyleItem, stBold, stItalic, stUnderline)

class TTestPen : public TPersistent {
    KW_CLASS(TTestPen, TPersistent)
public:
    int Width = 1;
    void Assign(TPersistent* source) override
    {
        if (auto* p = dynamic_cast<TTestPen*>(source)) {
            Width = p->Width;
            return;
        }
        inherited::Assign(source);
    }
};

class TWidget : public TComponent {
    KW_CLASS(TWidget, TComponent)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        m_pen = New<TTestPen>();
        g_trace += "create:" + Kind() + ";";
    }
    void Destroy() override
    {
        g_trace += "destroy:" + Name().str() + ";";
        FreeAndNil(m_pen);
        inherited::Destroy();
    }
    // Dispatches to the override even while Create runs.
    virtual std::string Kind() const { return "widget"; }

    const AnsiString& Caption() const { return m_caption; }
    void SetCaption(const AnsiString& c) { m_caption = c; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool v) { m_visible = v; }
    TColorMode Mode() const { return m_mode; }
    void SetMode(TColorMode m) { m_mode = m; }
    TStyles Styles() const { return m_styles; }
    void SetStyles(TStyles s) { m_styles = s; }
    double Ratio() const { return m_ratio; }
    void SetRatio(double r) { m_ratio = r; }
    TTestPen* Pen() const { return m_pen; }
    void SetPen(TTestPen* p) { m_pen->Assign(p); }
    int Serial() const { return 42; }
    TNotifyEvent OnClick;

    TComponent* Watched = nullptr;

    static void DeclareProperties(TPropertyRegistrar& r)
    {
        r.For<TWidget>()
            .String("Caption", &TWidget::Caption, &TWidget::SetCaption)
            .Boolean("Visible", &TWidget::Visible, &TWidget::SetVisible)
            .Default(1)
            .Enum("Mode", TypeInfoTColorMode(), &TWidget::Mode, &TWidget::SetMode)
            .Set("Styles", MakeSetTypeInfo("TStyles", TypeInfoTStyleItem()), &TWidget::Styles, &TWidget::SetStyles)
            .Float("Ratio", &TWidget::Ratio, &TWidget::SetRatio)
            .Class("Pen", &TWidget::Pen, &TWidget::SetPen)
            .Integer("Serial", &TWidget::Serial)
            .Event("OnClick", &TWidget::OnClick);
    }

protected:
    void Notification(TComponent* c, TOperation op) override
    {
        inherited::Notification(c, op);
        if (op == opRemove && c == Watched) {
            Watched = nullptr;
            g_trace += "forget:" + Name().str() + ";";
        }
    }

private:
    AnsiString m_caption;
    bool m_visible = true;
    TColorMode m_mode = cmNone;
    TStyles m_styles;
    double m_ratio = 0;
    TTestPen* m_pen = nullptr;
};

class TButtonWidget : public TWidget {
    KW_CLASS(TButtonWidget, TWidget)
public:
    std::string Kind() const override { return "button"; }
    void Click(TObject*) { g_trace += "click:" + Name().str() + ";"; }
    void Other(TObject*) { g_trace += "other;"; }
};

class TFailing : public TWidget {
    KW_CLASS(TFailing, TWidget)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        throw EConvertError("no");
    }
};

class ClassesTest : public ::testing::Test {
protected:
    void SetUp() override { g_trace.clear(); }
};

TEST_F(ClassesTest, CreateDispatchesToTheOverrideAndOwnerFreesWhatItOwns)
{
    auto* owner = New<TWidget>(nullptr);
    owner->SetName("Owner");
    auto* a = New<TButtonWidget>(owner);
    a->SetName("A");
    auto* b = New<TWidget>(owner);
    b->SetName("B");
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->FindComponent("a"), a);
    EXPECT_EQ(b->ComponentIndex(), 1);
    owner->Free();
    EXPECT_EQ(g_trace, "create:widget;create:button;create:widget;destroy:Owner;destroy:B;destroy:A;");
}

TEST_F(ClassesTest, FailingCreateDestroysTheHalfMadeObjectAndLeavesTheOwner)
{
    auto* owner = New<TWidget>(nullptr);
    EXPECT_THROW(New<TFailing>(owner), EConvertError);
    EXPECT_EQ(owner->ComponentCount(), 0);
    EXPECT_EQ(g_trace, "create:widget;create:widget;destroy:;");
    owner->Free();
}

TEST_F(ClassesTest, FreeNotificationTellsTheWatcherEitherWay)
{
    auto* watcher = New<TWidget>(nullptr);
    watcher->SetName("W");
    auto* target = New<TWidget>(nullptr);
    target->SetName("T");
    watcher->Watched = target;
    watcher->FreeNotification(target);
    target->Free();
    EXPECT_EQ(watcher->Watched, nullptr);
    EXPECT_NE(g_trace.find("forget:W;"), std::string::npos);

    // The watcher going first leaves nothing dangling in the target.
    auto* t2 = New<TWidget>(nullptr);
    watcher->FreeNotification(t2);
    watcher->Free();
    t2->Free();
}

TEST_F(ClassesTest, NamesAreIdentifiersUniqueWithinTheOwner)
{
    auto* owner = New<TComponent>(nullptr);
    auto* a = New<TComponent>(owner);
    auto* b = New<TComponent>(owner);
    a->SetName("edTA001");
    EXPECT_THROW(b->SetName("EDta001"), EComponentError);
    EXPECT_THROW(b->SetName("1abc"), EComponentError);
    b->SetName("");
    a->SetName("EDTA001"); // its own name in another case is fine
    EXPECT_EQ(owner->FindComponent("edta001"), a);
    owner->Free();
}

TEST_F(ClassesTest, ClassReferencesCreateTheReferencedClass)
{
    TClassOf<TWidget> cls = TButtonWidget::StaticClass();
    TWidget* w = cls.Create(nullptr);
    EXPECT_EQ(w->ClassName(), "TButtonWidget");
    EXPECT_TRUE(w->InheritsFrom(TWidget::StaticClass()));
    EXPECT_FALSE(w->InheritsFrom(TTestPen::StaticClass()));
    EXPECT_EQ(w->ClassParent(), TWidget::StaticClass());
    EXPECT_TRUE(w->ClassNameIs("tbuttonwidget"));
    w->Free();
    EXPECT_THROW(TClassOf<TWidget>(TTestPen::StaticClass()), EInvalidCast);
    // A module's own copy of a metaclass (another address, the same class)
    // is the same class.
    const TMetaClass moduleCopy("TWidget", TWidget::StaticClass()->ClassParent(), nullptr, nullptr);
    EXPECT_TRUE(TButtonWidget::StaticClass()->InheritsFrom(&moduleCopy));
    EXPECT_FALSE(TTestPen::StaticClass()->InheritsFrom(&moduleCopy));
    EXPECT_TRUE(moduleCopy.Is(TWidget::StaticClass()));
    EXPECT_TRUE(TWidget::StaticClass()->Is(&moduleCopy));
    EXPECT_FALSE(TButtonWidget::StaticClass()->Is(&moduleCopy));
    EXPECT_FALSE(moduleCopy.Is(nullptr));

    RegisterClass(TButtonWidget::StaticClass());
    EXPECT_EQ(FindClass("TBUTTONWIDGET"), TButtonWidget::StaticClass());
    EXPECT_THROW(FindClass("TNope"), EClassNotFound);
    EXPECT_EQ(GetClass("TNope"), nullptr);
}

TEST_F(ClassesTest, PublishedPropertiesByName)
{
    auto* w = New<TButtonWidget>(nullptr);
    SetStrProp(w, "caption", "OK");
    EXPECT_EQ(w->Caption(), "OK");
    EXPECT_EQ(GetOrdProp(w, "VISIBLE"), 1);
    SetOrdProp(w, "Visible", 0);
    EXPECT_FALSE(w->Visible());
    SetEnumProp(w, "Mode", "cmDark");
    EXPECT_EQ(w->Mode(), cmDark);
    EXPECT_EQ(GetEnumProp(w, "Mode"), "cmDark");
    SetSetProp(w, "Styles", "[stBold, stUnderline]");
    EXPECT_TRUE(w->Styles().Contains(stUnderline));
    EXPECT_EQ(GetSetProp(w, "Styles"), "stBold,stUnderline");
    SetFloatProp(w, "Ratio", 1.5);
    EXPECT_EQ(w->Ratio(), 1.5);
    EXPECT_EQ(GetObjectProp(w, "Pen"), w->Pen());
    EXPECT_EQ(GetPropInfo(w, "Pen")->PropType->ClassType, TTestPen::StaticClass());
    EXPECT_EQ(PropType(w, "Name"), tkLString);
    EXPECT_EQ(PropType(w, "Missing"), tkUnknown);
    EXPECT_EQ(GetStrProp(w, "Name"), "");

    EXPECT_THROW(GetStrProp(w, "Missing"), EPropertyError);
    EXPECT_THROW(SetOrdProp(w, "Serial", 1), EPropertyError);
    EXPECT_THROW(SetEnumProp(w, "Mode", "cmPurple"), EPropertyConvertError);
    EXPECT_THROW(GetFloatProp(w, "Caption"), EPropertyConvertError);
    EXPECT_EQ(GetPropInfo(static_cast<TObject*>(nullptr), "Caption"), nullptr);

    // Base properties first, then the class's own.
    auto list = GetPropList(w);
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(list[0]->Name, "Name");
    EXPECT_EQ(list[1]->Name, "Tag");
    w->Free();
}

TEST_F(ClassesTest, EventsCompareSaveClearAndRestore)
{
    auto* a = New<TButtonWidget>(nullptr);
    a->SetName("A");
    auto* b = New<TButtonWidget>(nullptr);
    b->SetName("B");
    a->OnClick = MakeEvent(a, &TButtonWidget::Click);
    EXPECT_TRUE(a->OnClick == MakeEvent(a, &TButtonWidget::Click));
    EXPECT_FALSE(a->OnClick == MakeEvent(b, &TButtonWidget::Click));
    EXPECT_TRUE(a->OnClick.Method().SameCode(MakeEvent(b, &TButtonWidget::Click).Method()));
    EXPECT_FALSE(a->OnClick == MakeEvent(a, &TButtonWidget::Other));

    TMethod saved = GetMethodProp(a, "OnClick");
    SetMethodProp(a, "OnClick", TMethod{});
    EXPECT_FALSE(a->OnClick);
    SetMethodProp(a, "OnClick", saved);
    ASSERT_TRUE(a->OnClick);
    a->OnClick(a);

    auto lambda = MakeEvent<void(TObject*)>([](TObject*) { g_trace += "lambda;"; });
    auto copy = lambda;
    EXPECT_TRUE(copy == lambda);
    EXPECT_FALSE(lambda == MakeEvent<void(TObject*)>([](TObject*) {}));
    copy(nullptr);
    EXPECT_EQ(g_trace, "create:button;create:button;click:A;lambda;");
    a->Free();
    b->Free();
}

TEST_F(ClassesTest, AssignCopiesOrRaises)
{
    auto* p = New<TTestPen>();
    auto* q = New<TTestPen>();
    q->Width = 3;
    p->Assign(q);
    EXPECT_EQ(p->Width, 3);
    auto* w = New<TWidget>(nullptr);
    try {
        p->Assign(w);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Cannot assign a TWidget to a TTestPen");
    }
    p->Free();
    q->Free();
    w->Free();
}

TEST_F(ClassesTest, LoadingCallsLoadedOnTheWholeTree)
{
    auto* owner = New<TComponent>(nullptr);
    auto* child = New<TComponent>(owner);
    owner->BeginLoading();
    EXPECT_TRUE(child->ComponentState().Contains(csLoading));
    owner->EndLoading();
    EXPECT_FALSE(child->ComponentState().Contains(csLoading));
    EXPECT_FALSE(owner->ComponentState().Contains(csDesigning));
    owner->Free();
}

} // namespace

namespace {

TEST_F(ClassesTest, PropertyValuesThroughVariants)
{
    auto* w = New<TWidget>(nullptr);
    SetPropValue(w, "Caption", Variant(12));
    EXPECT_EQ(w->Caption(), "12");
    SetPropValue(w, "Mode", Variant("cmLight"));
    EXPECT_EQ(w->Mode(), cmLight);
    SetPropValue(w, "Mode", Variant(2));
    EXPECT_EQ(GetPropValue(w, "Mode").AsString(), "cmDark");
    EXPECT_EQ(GetPropValue(w, "Mode", false).AsInteger(), 2);
    SetPropValue(w, "Visible", Variant("False"));
    EXPECT_EQ(GetPropValue(w, "Visible").VarType(), varBoolean);
    EXPECT_FALSE(w->Visible());
    SetPropValue(w, "Ratio", Variant("2.5"));
    EXPECT_EQ(w->Ratio(), 2.5);
    EXPECT_THROW(GetPropValue(w, "Pen"), EPropertyConvertError);
    EXPECT_THROW(SetPropValue(w, "Tag", Variant("x")), EVariantError);
    w->Free();
}

} // namespace
