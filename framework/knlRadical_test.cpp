// Audit stamps, FLAG and applying a document: the stamping rules on a data
// set of this process, and saving, failing and saving again through a real
// document form over the demo database, in-process and through the daemon.

#include "framework/knlRadical.h"

#include "framework/DocumentFormTesting_test.h"

#include "platform/rtl/CodePage.h"

namespace framework_testing {
namespace {

// A data set with the audit fields, one stored record of FLAG Flag.
TClientDataSet* AuditDataSet(const Variant& flag)
{
    auto* cds = New<TClientDataSet>(nullptr);
    for (const char* name : {"COMPANY", "CREATOR", "USR_GROUP", "CREATE_DATE", "MODIFIER", "MODI_DATE"})
        cds->FieldDefs()->Add(name, ftString, 20);
    cds->FieldDefs()->Add("FLAG", ftFloat, 0);
    cds->CreateDataSet();
    cds->AppendRecord({"", "", "", "", "", "", flag});
    cds->MergeChangeLog();
    return cds;
}

TEST(TdmRadical, StampsAnInsertedOrEditedRecordOnceUntilItIsSaved)
{
    auto* dm = New<TdmRadical>(nullptr);
    dm->Brokers = New<TBrokers>(dm);
    dm->Brokers->CompanyID = "DEMO";
    dm->Brokers->UserID = "zhang";
    dm->Brokers->UserGroup = "G01";
    dm->ServerDate = "20240315";

    TClientDataSet* cds = AuditDataSet(Variant());
    cds->Append();
    dm->StampAuditFields(cds);
    EXPECT_EQ(cds->FieldByName("FLAG")->AsString(), "-1");
    EXPECT_EQ(cds->FieldByName("COMPANY")->AsString() + "," + cds->FieldByName("CREATOR")->AsString() + ","
            + cds->FieldByName("USR_GROUP")->AsString() + "," + cds->FieldByName("CREATE_DATE")->AsString(),
        "DEMO,zhang,G01,20240315");
    EXPECT_EQ(cds->FieldByName("MODIFIER")->AsString(), "");
    cds->Free();

    // Edits: -((n + 1) remainder 1000), and a stamped record is left alone
    // until it is saved. 999 starts the count again at 0, which no longer
    // reads as stamped, so a second edit stamps it again.
    struct Case {
        Variant stored;
        const char* first;
        const char* second;
    };
    const Case cases[] = {{Variant(), "-1", "-1"}, {0, "-1", "-1"}, {1, "-2", "-2"}, {5, "-6", "-6"},
        {998, "-999", "-999"}, {999, "0", "-1"}, {-3, "-3", "-3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(VarToStr(c.stored).str());
        cds = AuditDataSet(c.stored);
        cds->Edit();
        dm->StampAuditFields(cds);
        EXPECT_EQ(cds->FieldByName("FLAG")->AsString(), c.first);
        EXPECT_EQ(cds->FieldByName("MODIFIER")->AsString(), VarToStr(c.stored) == c.first ? "" : "zhang");
        dm->StampAuditFields(cds);
        EXPECT_EQ(cds->FieldByName("FLAG")->AsString(), c.second);
        cds->Free();
    }
    dm->Free();
}

class ApplyTest : public DocumentTest {};

AnsiString Flags(TDataSet* ds)
{
    AnsiString out;
    for (ds->First(); !ds->Eof(); ds->Next())
        out += ds->FieldByName("FLAG")->AsString() + ";";
    return out;
}

TEST_P(ApplyTest, AnEditedDocumentGoesOutWithEveryFlagPositiveAndNoEventsFired)
{
    // Edited here as an unconfirmed document: a confirmed one takes no change.
    world.Db()->Execute("UPDATE QMSTA SET TA014 = 'N' WHERE TA002 = '20240001'");
    Start();
    TdmTestDocument* dm = Dm();
    dm->OpenDocument("QMSTA.TA002='20240001'");
    dm->cdsMain->Edit();
    dm->cdsBody1->First();
    for (int i = 0; i < 2; ++i, dm->cdsBody1->Next()) {
        dm->cdsBody1->Edit();
        dm->cdsBody1->Post();
    }
    dm->cdsBody1->First();
    dm->cdsFoot->Edit();
    dm->cdsFoot->Post();
    EXPECT_EQ(dm->cdsMain->FieldByName("FLAG")->AsString(), "-2");
    EXPECT_EQ(Flags(dm->cdsBody1), "-2;-2;");
    dm->cdsBody1->First();
    EXPECT_EQ(Flags(dm->cdsFoot), "-2;");

    int posts = 0;
    dm->cdsBody1->BeforePost = MakeEvent<void(TDataSet*)>([&](TDataSet*) { ++posts; });
    ASSERT_TRUE(dm->ApplyDataSet(dm->cdsMain)) << dm->Refused;
    EXPECT_EQ(posts, 0);
    EXPECT_FALSE(dm->cdsBody1->ControlsDisabled());

    dm->OpenDocument("QMSTA.TA002='20240001'");
    EXPECT_EQ(dm->cdsMain->FieldByName("FLAG")->AsString(), "2");
    EXPECT_EQ(Flags(dm->cdsBody1), "2;2;");
    dm->cdsBody1->First();
    EXPECT_EQ(Flags(dm->cdsFoot), "2;");
    EXPECT_EQ(dm->cdsMain->FieldByName("MODIFIER")->AsString(), "admin");
}

TEST_P(ApplyTest, ANewDocumentSavedRefusedAndSavedAgainStoresOneSavesFlag)
{
    Start();
    TdmTestDocument* dm = Dm();
    dm->GetServerDate();
    EXPECT_EQ(dm->ServerDate, "20240315");
    dm->OpenDocument("1=2");
    // The keys of a document that exists: the server refuses the insert.
    const char* keys[] = {"3401", "20240001", "0001", "0001", "0001"};
    const char* headKeys[] = {"TA001", "TA002", "TA003", "TAC04", "TA026"};
    const char* bodyKeys[] = {"TB001", "TB002", "TB003", "TBC01", "TB014"};
    dm->cdsMain->Append();
    for (int i = 0; i < 5; ++i)
        dm->cdsMain->FieldByName(headKeys[i])->SetAsString(keys[i]);
    dm->cdsBody1->Append();
    for (int i = 0; i < 5; ++i)
        dm->cdsBody1->FieldByName(bodyKeys[i])->SetAsString(keys[i]);
    dm->cdsBody1->FieldByName("TB004")->SetAsString("Q001");
    dm->cdsBody1->Post();
    EXPECT_EQ(dm->cdsMain->FieldByName("CREATOR")->AsString(), "admin");
    EXPECT_EQ(dm->cdsMain->FieldByName("FLAG")->AsString(), "-1");

    EXPECT_FALSE(dm->ApplyDataSet(dm->cdsMain));
    EXPECT_FALSE(dm->Refused.empty());
    // The stamps are as they were before the save.
    EXPECT_EQ(dm->cdsMain->FieldByName("FLAG")->AsString(), "-1");
    EXPECT_EQ(Flags(dm->cdsBody1), "-1;");
    EXPECT_EQ(dm->cdsMain->State(), dsBrowse);

    // The user corrects the number and saves again.
    dm->Refused.clear();
    dm->cdsMain->Edit();
    dm->cdsMain->FieldByName("TA002")->SetAsString("20240009");
    dm->cdsBody1->First();
    dm->cdsBody1->Edit();
    dm->cdsBody1->FieldByName("TB002")->SetAsString("20240009");
    dm->cdsBody1->Post();
    ASSERT_TRUE(dm->ApplyDataSet(dm->cdsMain)) << dm->Refused;

    dm->OpenDocument("QMSTA.TA002='20240009'");
    ASSERT_EQ(dm->cdsMain->RecordCount(), 1);
    EXPECT_EQ(dm->cdsMain->FieldByName("FLAG")->AsString(), "1");
    EXPECT_EQ(Flags(dm->cdsBody1), "1;");
    EXPECT_EQ(dm->cdsMain->FieldByName("COMPANY")->AsString(), "DEMO");
    EXPECT_EQ(dm->cdsMain->FieldByName("USR_GROUP")->AsString(), "G01");
    EXPECT_EQ(dm->cdsMain->FieldByName("CREATE_DATE")->AsString().SubString(1, 8), "20240315");

    // Labelled and shown as the company's dates.
    dm->SetAuditFieldLabels(dm->cdsMain);
    EXPECT_EQ(dm->cdsMain->FieldByName("CREATOR")->DisplayLabel(), GB("录入者"));
    EXPECT_EQ(dm->cdsMain->FieldByName("CREATE_DATE")->Text().SubString(1, 10), "2024/03/15");
    dm->SetAuditFieldsVisible(dm->cdsMain, false);
    EXPECT_FALSE(dm->cdsMain->FieldByName("FLAG")->Visible());
    EXPECT_TRUE(dm->cdsMain->FieldByName("TA001")->Visible());
}

INSTANTIATE_TEST_SUITE_P(Ways, ApplyTest, framework_testing::BothWaysOnSqlite(), appserver::testing::ServerParamName);

} // namespace
} // namespace framework_testing
