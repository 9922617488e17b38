#pragma once
// A small document form for the framework's tests: the root document form
// with a data edit and a grid, over a data module that holds the inspection
// document as the real program does (cdsMain on pvdMain, cdsBody1 on its
// nested items, cdsFoot on their defects), started against the real server
// over the demo database, in-process or through the daemon.

#include "framework/HostedFormTesting_test.h"
#include "framework/RadicalCF.h"

#include "host/Brokers.h"
#include "host/HostTesting_test.h"

#include "outside/appserver/ServerTesting_test.h"
#include "outside/workcenter/WorkCenter.h"

#include "platform/db/DBClient.h"
#include "platform/ui/dbctrls/DBCtrls.h"
#include "platform/ui/grids/DBGrids.h"
#include "platform/ui/core/ScriptedUser.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace framework_testing {

using appserver::testing::ServerWorld;
using appserver::testing::Way;

class TdmTestDocument : public TdmRadical {
    KW_CLASS(TdmTestDocument, TdmRadical)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        cdsMain = New<TClientDataSet>(this);
        cdsMain->SetName("cdsMain");
        cdsMain->SetProviderName("pvdMain");
        cdsMain->SetRemoteServer(MIDAS);
        cdsMain->SetPacketRecords(20);
        cdsBody1 = New<TClientDataSet>(this);
        cdsBody1->SetName("cdsBody1");
        cdsFoot = New<TClientDataSet>(this);
        cdsFoot->SetName("cdsFoot");
        dsMain = New<TDataSource>(this);
        dsMain->SetName("dsMain");
        dsMain->SetDataSet(cdsMain);
        dsBody1 = New<TDataSource>(this);
        dsBody1->SetName("dsBody1");
        dsBody1->SetDataSet(cdsBody1);
        for (TClientDataSet* ds : {cdsMain, cdsBody1, cdsFoot}) {
            // What the data modules' new-record and edit handling does.
            ds->OnNewRecord = MakeEvent<void(TDataSet*)>([this](TDataSet* d) {
                FillNullFields(d);
                StampAuditFields(d);
            });
            ds->AfterEdit = MakeEvent<void(TDataSet*)>([this](TDataSet* d) { StampAuditFields(d); });
            ds->OnReconcileError =
                MakeEvent<void(TClientDataSet*, EReconcileError&, TUpdateKind, TReconcileAction&)>(
                    [this](TClientDataSet*, EReconcileError& e, TUpdateKind, TReconcileAction&) {
                        Refused += e.Message().str() + ";";
                    });
        }
    }
    // Opens the document whose head matches Where ("" for the first open).
    void OpenDocument(const char* Where)
    {
        cdsFoot->Close();
        cdsBody1->Close();
        cdsMain->Close();
        cdsMain->DataRequest(VarArrayOf({WideString::FromUtf8(Where), ""}));
        cdsMain->Open();
        cdsBody1->SetDataSetField(static_cast<TDataSetField*>(cdsMain->FieldByName("qryBody")));
        cdsBody1->Open();
        cdsFoot->SetDataSetField(static_cast<TDataSetField*>(cdsBody1->FieldByName("qryFoot")));
        cdsFoot->Open();
    }
    bool OpenData() override
    {
        OpenDocument("");
        return true;
    }

    TClientDataSet* cdsMain = nullptr;
    TClientDataSet* cdsBody1 = nullptr;
    TClientDataSet* cdsFoot = nullptr;
    TDataSource* dsMain = nullptr;
    TDataSource* dsBody1 = nullptr;
    std::string Refused;
};

// The descendant's F2 logic: the warehouse edit looks up warehouses into
// TA036 and its name, the defect grid reasons into TC005.
class TfrmTestDocument : public framework_testing::TFormUnderTest<"TfrmTestDocument", TfrmRadical, TdmTestDocument, TfrmTestDocument, 640, 400> {
public:
    using inherited = TFormUnderTest;
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        edTA036 = AddControl<TDBEdit>("edTA036", this, 8, 8, 120, 22);
        edTA001 = AddControl<TDBEdit>("edTA001", this, 8, 40, 120, 22);
        gdBody1 = AddControl<TDBGrid>("gdBody1", this, 8, 80, 600, 200);
    }

    // Binds the controls once the data is open.
    void SetupForm() override
    {
        edTA036->SetDataSource(Dm()->dsMain);
        edTA036->SetDataField("TA036");
        edTA001->SetDataSource(Dm()->dsMain);
        edTA001->SetDataField("TA001");
        gdBody1->SetDataSource(Dm()->dsBody1);
    }
    void F2KeyDown(WORD& Key, TWinControl* Control) override
    {
        inherited::F2KeyDown(Key, Control);
        Trace += "F2(" + (Control ? Control->Name().str() : std::string("nil")) + ");";
        if (Control == edTA036)
            OpenLookupWindowEx(Dm()->cdsMain->FieldByName("TA036"), "TA036;TA036C", "CMSMC", "60",
                VarArrayOf({""}), false, false);
        else if (Control == gdBody1)
            OpenLookupWindowEx(Dm()->cdsFoot->FieldByName("TC005"), "TC005;", "QMSMH", "01",
                VarArrayOf({""}), false, false);
    }
    void F3KeyDown(WORD& Key, TWinControl* Control) override
    {
        inherited::F3KeyDown(Key, Control);
        Trace += "F3(" + (Control ? Control->Name().str() : std::string("nil")) + ");";
    }
    void GetProgramID(AnsiString& ID) override
    {
        inherited::GetProgramID(ID);
        if (!ProgramIdOverride.IsEmpty())
            ID = ProgramIdOverride;
    }
    void GetHelpKeyword(const AnsiString& Base, AnsiString& Keyword) override
    {
        inherited::GetHelpKeyword(Base, Keyword);
        Trace += "help(" + Base.str() + "," + Keyword.str() + ");";
    }

    TDBEdit* edTA036 = nullptr;
    TDBEdit* edTA001 = nullptr;
    TDBGrid* gdBody1 = nullptr;
    AnsiString ProgramIdOverride;
    std::string Trace;
};

// The hosted-form fixture with the test document form: a work center
// logged in as the user, the form started as the host starts it.
//
//   INSTANTIATE_TEST_SUITE_P(Ways, T, BothWaysOnSqlite(), appserver::testing::ServerParamName);
class DocumentTest : public HostedFormTest {
protected:
    void TearDown() override
    {
        HostedFormTest::TearDown();
        if (form)
            form->Free();
    }
    // The interface code page of the client configuration.
    void UseInterfaceCodePage(const std::string& codePage)
    {
        WriteClientConfiguration(host, world, appserver::testing::WayOf(GetParam()), codePage);
    }
    // The form (the test document form or a descendant) as the host starts
    // it for the user.
    template <class TDocumentForm = TfrmTestDocument>
    TDocumentForm* Start(const char* user = "admin")
    {
        workCenter = LoggedInWorkCenter(world, user);
        auto* started = NewHostedForm<TDocumentForm>(workCenter);
        form = started;
        EXPECT_TRUE(form->Initialize(DemoStartParam(user)));
        return started;
    }
    TdmTestDocument* Dm() const { return form->Dm(); }

    std::shared_ptr<workcenter::TWorkCenterManager> workCenter;
    TfrmTestDocument* form = nullptr;
};

} // namespace framework_testing
