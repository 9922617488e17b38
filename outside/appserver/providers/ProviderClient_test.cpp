// The providers as the inspection program meets them: client data sets over
// the in-process server, with the head, its items and their defects nested.

#include "outside/appserver/providers/ProviderServer.h"

#include "outside/appserver/providers/ProviderTesting_test.h"

#include "platform/db/DBClient.h"

#include <gtest/gtest.h>

namespace appserver {
namespace {

using testing::ProviderFixture;
using testing::TestStorage;

// The parameter names the storage back end handed to the fixture, so each test runs once on every
// one that TestStorage::Backends() lists.
class ProviderClientTest : public ::testing::TestWithParam<std::string> {};

// cdsMain with cdsBody1 on "qryBody" and cdsFoot on "qryFoot", as the
// inspection data module holds them.
struct Client {
    std::shared_ptr<TProviderServer> Server;
    // The three data sets are made without an owner, so the destructor has to free them.
    TClientDataSet* Main = New<TClientDataSet>(nullptr);
    TClientDataSet* Body = New<TClientDataSet>(nullptr);
    TClientDataSet* Foot = New<TClientDataSet>(nullptr);
    // Gathers the message of each refused row, ended by a semicolon, for comparing or for printing
    // when an apply fails.
    std::string Reconciled;

    explicit Client(std::shared_ptr<TProviderServer> server) : Server(std::move(server))
    {
        Main->SetAppServer(Server);
        Main->SetProviderName("pvdMain");
        Main->SetPacketRecords(20);
        // The handler holds this, and the destructor frees raw pointers, so a Client must stay
        // where it was made and not be copied.
        Main->OnReconcileError = MakeEvent<void(TClientDataSet*, EReconcileError&, TUpdateKind, TReconcileAction&)>(
            [this](TClientDataSet*, EReconcileError& e, TUpdateKind, TReconcileAction&) {
                Reconciled += e.Message().str() + ";";
            });
    }
    ~Client()
    {
        // Innermost first: Foot reads through a field of Body, and Body through a field of Main,
        // so each goes while the one it hangs on still exists.
        Foot->Free();
        Body->Free();
        Main->Free();
    }

    // Also serves to reopen: it closes from the inside out and opens from the outside in.
    void Open(const char* where = "")
    {
        Foot->Close();
        Body->Close();
        Main->Close();
        // The condition has to reach the server before Main opens and fetches its first packet. An
        // empty one reads every head.
        Main->DataRequest(VarArrayOf({WideString::FromUtf8(where), ""}));
        Main->Open();
        // The nested field is looked up on the opened Main, and Foot's in turn on the opened Body,
        // which fixes the order of these steps.
        Body->SetDataSetField(static_cast<TDataSetField*>(Main->FieldByName("qryBody")));
        Body->Open();
        Foot->SetDataSetField(static_cast<TDataSetField*>(Body->FieldByName("qryFoot")));
        Foot->Open();
    }

    // What a save does to FLAG before the apply.
    static void Bump(TDataSet* ds)
    {
        // A data set already being edited or inserted keeps its pending values; only a browsing
        // one needs Edit.
        if (ds->State() == dsBrowse)
            ds->Edit();
        ds->FieldByName("FLAG")->SetAsFloat(ds->FieldByName("FLAG")->AsFloat() + 1);
    }
};

void SetText(TDataSet* ds, const char* field, const AnsiString& text) { ds->FieldByName(field)->SetAsString(text); }
AnsiString Text(TDataSet* ds, const char* field) { return ds->FieldByName(field)->AsString(); }

// One client saves and a second, with a server of its own, reads back, so the final checks see
// what was stored and not what the first client remembers.
TEST_P(ProviderClientTest, OpensScrollsEditsInsertsAppliesAndSeesTheChangeAfterReopening)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    Client c(f.NewServer());
    c.Open();
    EXPECT_EQ(c.Main->RecordCount(), 2);
    EXPECT_EQ(c.Server->RecordCount("pvdMain"), 2);
    EXPECT_EQ(c.Body->RecordCount(), 2);
    // TB004C and TC005C are not stored with the rows: the provider joins them in from QMSME and
    // QMSMH by the code.
    EXPECT_EQ(Text(c.Body, "TB004C"), GB("外观"));
    EXPECT_EQ(Text(c.Foot, "TC005C"), GB("划伤"));

    // Moving the head must bring its own items and their defects along, without reopening Body or
    // Foot.
    c.Main->Next();
    EXPECT_EQ(Text(c.Main, "TA002"), "20240002");
    EXPECT_EQ(Text(c.Main, "TA027"), GB("阻值超出允差"));
    ASSERT_EQ(c.Body->RecordCount(), 1);
    EXPECT_EQ(Text(c.Body, "TB004"), "Q005");
    ASSERT_EQ(c.Foot->RecordCount(), 1);

    c.Body->Edit();
    SetText(c.Body, "TB012", GB("复测两次"));
    Client::Bump(c.Body);
    c.Body->Post();
    c.Foot->Append();
    for (auto [field, value] : {std::pair{"TC001", "3401"}, {"TC002", "20240002"}, {"TC003", "0001"}, {"TCC01", "0001"},
             {"TC008", "0001"}, {"TC004", "Q005"}, {"TC005", "D04"}})
        SetText(c.Foot, field, value);
    c.Foot->FieldByName("TC006")->SetAsFloat(2);
    c.Foot->FieldByName("FLAG")->SetAsFloat(1);
    c.Foot->Post();
    // One apply on Main carries the changes made in Body and Foot. The argument is the number of
    // errors tolerated, the result the number met.
    EXPECT_EQ(c.Main->ApplyUpdates(0), 0) << c.Reconciled;
    EXPECT_EQ(c.Main->ChangeCount(), 0);

    Client other(f.NewServer());
    other.Open("QMSTA.TA002 = '20240002'");
    ASSERT_EQ(other.Main->RecordCount(), 1);
    EXPECT_EQ(Text(other.Body, "TB012"), GB("复测两次"));
    // The client never set MODIFIER, nor CREATOR on the new defect; both are filled in on the
    // server's side.
    EXPECT_EQ(Text(other.Body, "MODIFIER"), "admin");
    ASSERT_EQ(other.Foot->RecordCount(), 2);
    ASSERT_TRUE(other.Foot->Locate("TC005", "D04", {}));
    EXPECT_EQ(Text(other.Foot, "TC005C"), GB("色差"));
    EXPECT_EQ(Text(other.Foot, "CREATOR"), "admin");
}

// Documents too large for several in one packet: the provider sends fewer
// heads per packet, the client asks on until it has every one, and a save
// that leaves a document within one packet of its own goes through.
TEST_P(ProviderClientTest, DocumentsTooLargeToShareAPacketSaveAndComeBackWhole)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    auto server = f.NewServer();
    auto bytes = [&](int count, int options) {
        Variant params, owner;
        int recs = 0;
        Variant v = server->AS_GetRecords("pvdMain", count, recs, options, WideString(), params, owner);
        // The byte array counts from 0, so its size is the high bound plus one.
        return static_cast<std::size_t>(VarArrayHighBound(v, 1) + 1);
    };
    // Each document as a packet of its own (counted packets leave the items
    // out).
    auto document = [&](const char* number) {
        server->AS_DataRequest("pvdMain", VarArrayOf({WideString(AnsiString("QMSTA.TA002 = '") + number + "'"), ""}));
        return bytes(AllRecords, grReset);
    };
    const std::size_t first = document("20240001"), second = document("20240002");
    // Replaces the condition that document() left behind, so that the next read covers both heads.
    server->AS_DataRequest("pvdMain", VarArrayOf({WideString(), ""}));
    const std::size_t both = bytes(AllRecords, grReset);
    // Room for the remark below, not for both documents.
    server->Session().MaxPacketBytes = std::max(first, second) + 64;
    // Guards the test itself: if both documents fitted in one packet, nothing below would need a
    // second one.
    ASSERT_LT(server->Session().MaxPacketBytes, both);

    // The client shares this server, so the limit set on its session applies to the save and to
    // the reads.
    Client c(server);
    c.Open("QMSTA.TA002 = '20240002'");
    c.Body->Edit();
    SetText(c.Body, "TB012", GB("复测两次"));
    Client::Bump(c.Body);
    c.Body->Post();
    EXPECT_EQ(c.Main->ApplyUpdates(0), 0) << c.Reconciled;

    c.Open();
    // Last has to fetch the remaining packets before it can stand on the last head, so the count
    // after it covers them all.
    c.Main->Last();
    EXPECT_EQ(c.Main->RecordCount(), 2);
    EXPECT_EQ(Text(c.Main, "TA002"), "20240002");
    ASSERT_EQ(c.Body->RecordCount(), 1);
    EXPECT_EQ(Text(c.Body, "TB012"), GB("复测两次"));
    c.Main->First();
    EXPECT_EQ(c.Body->RecordCount(), 2);
}

TEST_P(ProviderClientTest, TheSecondOfTwoEditorsIsRefusedAndSucceedsOnceTheConflictIsCleared)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    Client first(f.NewServer("admin")), second(f.NewServer("admin"));
    first.Open("QMSTA.TA002 = '20240002'");
    second.Open("QMSTA.TA002 = '20240002'");
    // Both clients read FLAG as 1 and raise it to 2. The first save changes the stored FLAG, so
    // the second, which still goes by 1, is refused.
    for (auto* c : {&first, &second}) {
        c->Main->Edit();
        SetText(c->Main, "TA027", c == &first ? "first" : "second");
        Client::Bump(c->Main);
        c->Main->Post();
    }
    EXPECT_EQ(first.Main->ApplyUpdates(0), 0);
    EXPECT_EQ(second.Main->ApplyUpdates(0), 1);
    EXPECT_EQ(second.Reconciled, GB("此记录已被其他用户更改或删除，请重新读取后再保存").str() + ";");
    EXPECT_EQ(f.Text("SELECT TA027 FROM QMSTA WHERE TA002 = '20240002'"), "first");
    EXPECT_EQ(second.Main->ChangeCount(), 1);

    // Once the stored row is back at the FLAG the second client read, its
    // kept change log applies as it stands.
    f.Db().Execute("UPDATE QMSTA SET FLAG = 1 WHERE TA002 = '20240002'");
    EXPECT_EQ(second.Main->ApplyUpdates(0), 0);
    // The query joins two columns: the remark "second" and the modifier "admin".
    EXPECT_EQ(f.Text("SELECT TA027 || MODIFIER FROM QMSTA WHERE TA002 = '20240002'"), "secondadmin");
}

TEST_P(ProviderClientTest, AnApplyFailingHalfwayLeavesNoPartAndKeepsTheChangeLogForTheRetry)
{
    KW_PROVIDER_FIXTURE(f, GetParam());
    Client c(f.NewServer());
    // A condition no row meets opens the data sets empty but with their fields, ready for
    // appending.
    c.Open("1=2");
    EXPECT_EQ(c.Main->RecordCount(), 0);
    c.Main->Append();
    for (auto [field, value] : {std::pair{"TA001", "3401"}, {"TA002", "20240002"}, {"TA003", "0002"}, {"TAC04", "0001"},
             {"TA026", "0001"}, {"TA011", "2"}, {"TA014", "N"}})
        SetText(c.Main, field, value);
    c.Main->FieldByName("FLAG")->SetAsFloat(1);
    for (int i = 1; i <= 200; ++i) {
        c.Body->Append();
        for (auto [field, value] : {std::pair{"TB001", "3401"}, {"TB002", "20240002"}, {"TB003", "0002"},
                 {"TBC01", "0001"}, {"TB014", "0001"}})
            SetText(c.Body, field, value);
        // The 150th item repeats the code of the 149th.
        SetText(c.Body, "TB004", AnsiString("K" + std::to_string(i == 150 ? 149 : i)));
        c.Body->FieldByName("FLAG")->SetAsFloat(1);
        c.Body->Post();
    }
    // The head is posted only after its 200 items are in place, and all of them then go out in a
    // single apply.
    c.Main->Post();
    EXPECT_EQ(c.Main->ApplyUpdates(0), 1);
    // Neither the head nor the items before the repeated code may remain: the apply counts as one
    // unit.
    EXPECT_EQ(f.Text("SELECT COUNT(*) FROM QMSTA WHERE TA003 = '0002'"), "0");
    EXPECT_EQ(f.Text("SELECT COUNT(*) FROM QMSTB WHERE TB003 = '0002'"), "0");
    EXPECT_GT(c.Main->ChangeCount(), 0);

    // Locate stops at the first K149; the row after it is the repeated one. Renaming that to K150
    // fills the gap and leaves 200 different codes, so the same change log goes through.
    ASSERT_TRUE(c.Body->Locate("TB004", "K149", {}));
    c.Body->Next();
    ASSERT_EQ(Text(c.Body, "TB004"), "K149");
    c.Body->Edit();
    SetText(c.Body, "TB004", "K150");
    c.Body->Post();
    EXPECT_EQ(c.Main->ApplyUpdates(0), 0) << c.Reconciled;
    EXPECT_EQ(f.Text("SELECT COUNT(*) FROM QMSTB WHERE TB003 = '0002'"), "200");
    EXPECT_EQ(f.Text("SELECT CREATOR FROM QMSTA WHERE TA003 = '0002'"), "admin");
}

INSTANTIATE_TEST_SUITE_P(Backends, ProviderClientTest, ::testing::ValuesIn(TestStorage::Backends()), TestStorage::Name);

} // namespace
} // namespace appserver
