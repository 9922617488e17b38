#include "host/LibRTTI.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A component publishing one property of each kind the helpers read.
class TProbe : public TComponent {
    KW_CLASS(TProbe, TComponent)
public:
    static void DeclareProperties(TPropertyRegistrar& r)
    {
        r.For<TProbe>()
            .String("Caption", &TProbe::Caption, &TProbe::SetCaption)
            .Integer("Color", &TProbe::Color, &TProbe::SetColor)
            .Boolean("Enabled", &TProbe::Enabled, &TProbe::SetEnabled)
            .Integer("Count", &TProbe::Count)
            .Event("OnChange", &TProbe::OnChange);
    }
    AnsiString Caption() const { return m_caption; }
    void SetCaption(const AnsiString& v) { m_caption = v; }
    int Color() const { return m_color; }
    void SetColor(int v) { m_color = v; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool v) { m_enabled = v; }
    int Count() const { return 3; }
    void Changed(TObject*) {}

    TNotifyEvent OnChange;

private:
    AnsiString m_caption = "cap";
    int m_color = 7;
    bool m_enabled = true;
};

class LibRTTI : public ::testing::Test {
protected:
    void SetUp() override { probe = New<TProbe>(nullptr); }
    void TearDown() override { probe->Free(); }
    TProbe* probe = nullptr;
};

TEST_F(LibRTTI, ReadsAndWritesPublishedPropertiesIgnoringCase)
{
    EXPECT_EQ(GetStrPropByName(probe, "CAPTION"), "cap");
    SetStrPropByName(probe, "caption", "new");
    EXPECT_EQ(probe->Caption(), "new");
    EXPECT_EQ(GetOrdPropByName(probe, "color"), 7);
    SetOrdPropByName(probe, "Color", 0xC8C800);
    EXPECT_EQ(probe->Color(), 0xC8C800);
    SetOrdPropByName(probe, "enabled", 0);
    EXPECT_FALSE(probe->Enabled());

    const TNotifyEvent handler = MakeEvent(probe, &TProbe::Changed);
    SetEventProp(probe, "onchange", handler.Method());
    EXPECT_TRUE(probe->OnChange == handler);
    EXPECT_TRUE(GetEventProp(probe, "OnChange") == handler.Method());

    EXPECT_TRUE(HasProperty(probe, "count"));
    EXPECT_EQ(GetPropKind(probe, "Caption"), tkLString);
    EXPECT_EQ(GetPropKind(probe, "Color"), tkInteger);
    EXPECT_EQ(GetPropKind(probe, "Enabled"), tkEnumeration);
    EXPECT_EQ(GetPropKind(probe, "OnChange"), tkMethod);

    // The second family behaves the same.
    SetStrPropValue(probe, "Caption", "again");
    EXPECT_EQ(GetStrPropValue(probe, "caption"), "again");
    SetOrdPropValue(probe, "Color", 9);
    EXPECT_EQ(GetOrdPropValue(probe, "color"), 9);
}

TEST_F(LibRTTI, AbsentObjectEmptyNameOrUnknownPropertyIsTheEmptyValue)
{
    struct Case {
        const char* what;
        TProbe* object;
        const char* name;
    };
    const Case cases[] = {{"no object", nullptr, "Caption"}, {"empty name", probe, ""}, {"unknown", probe, "Nope"}};
    const TNotifyEvent handler = MakeEvent(probe, &TProbe::Changed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GetStrPropByName(c.object, c.name), "");
        EXPECT_EQ(GetOrdPropByName(c.object, c.name), 0);
        EXPECT_FALSE(GetEventProp(c.object, c.name).Assigned());
        EXPECT_FALSE(HasProperty(c.object, c.name));
        EXPECT_EQ(GetPropKind(c.object, c.name), tkUnknown);
        EXPECT_NO_THROW(SetStrPropByName(c.object, c.name, "x"));
        EXPECT_NO_THROW(SetOrdPropByName(c.object, c.name, 1));
        EXPECT_NO_THROW(SetEventProp(c.object, c.name, handler.Method()));
    }
    EXPECT_EQ(probe->Caption(), "cap");
    EXPECT_EQ(probe->Color(), 7);
    EXPECT_FALSE(probe->OnChange.Assigned());
}

TEST_F(LibRTTI, APropertyThatIsThereButCannotTakeTheValueStillRaises)
{
    EXPECT_THROW(SetOrdPropByName(probe, "Count", 4), EPropertyError);
    EXPECT_THROW(GetOrdPropByName(probe, "Caption"), EPropertyConvertError);
}

} // namespace
