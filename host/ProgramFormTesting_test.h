#pragma once
// Test support for the controller: a program form that records what happens
// to it, and a work center that answers a chosen DependencyVersion and hands
// out chosen service objects.
//
// The form writes each event ("Initialize(zhang);", "OnShow;") to Log(), and
// also to its Title, so a test that drives the form from outside the module
// (through GetTitle) sees what it did too.

#include "host/Brokers.h"
#include "host/HostedForm.h"

#include "platform/ole/ComObj.h"
#include "platform/ui/core/Forms.h"

#include <string>

namespace host_testing {

class TTestProgramForm : public TForm, public THostedForm {
    KW_CLASS(TTestProgramForm, TForm)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        Brokers = New<TBrokers>(this);
        OnShow = MakeEvent(this, &TTestProgramForm::FormShow);
        OnHide = MakeEvent(this, &TTestProgramForm::FormHide);
        OnDestroy = MakeEvent(this, &TTestProgramForm::FormDestroy);
        OnClose = MakeEvent(this, &TTestProgramForm::FormClose);
        OnCloseQuery = MakeEvent(this, &TTestProgramForm::FormCloseQuery);
    }

    void SetModulePath(const AnsiString& Path) override { ModulePath = Path; }
    bool Initialize(const OleVariant& Param) override
    {
        Record("Initialize(" + VarToStr(Param[0]).str() + ");");
        if (FailInitialize)
            throw Exception("Initialize failed");
        Brokers->UserID = VarToStr(Param[0]);
        Brokers->CompanyID = VarToStr(Param[1]);
        Brokers->Database = VarToStr(Param[2]);
        Brokers->ProgramID = "KWAT27";
        Brokers->ProgramName = "Inspection";
        ResultCode = 2;
        ResultValue = "done";
        return InitializeAnswer;
    }
    void UpdateCommands() override { Record("UpdateCommands(" + std::to_string(HostRights) + ");"); }
    TCodePage UICodePage() const override { return CodePage; }

    void FormShow(TObject*) { Record("OnShow;"); }
    void FormHide(TObject*) { Record("OnHide;"); }
    void FormDestroy(TObject*) { Record("OnDestroy;"); }
    void FormClose(TObject*, TCloseAction& action)
    {
        Record("OnClose;");
        if (FreeOnClose)
            action = caFree;
    }
    void FormCloseQuery(TObject*, bool& canClose)
    {
        Record("OnCloseQuery;");
        // As a form whose save, asked for by its close, finds the server gone.
        if (FailCloseQuery)
            throw EOleException("Connection to the application server lost");
        canClose = !RefuseClose;
    }

    // Everything every form of this class recorded, in order.
    static std::string& Log()
    {
        static std::string log;
        return log;
    }
    void Record(const std::string& entry)
    {
        Log() += entry;
        Title = Title + entry;
    }

    AnsiString ModulePath;
    TCodePage CodePage = TCodePage::GB;
    bool InitializeAnswer = true;
    bool FailInitialize = false;
    bool FreeOnClose = false;
    bool RefuseClose = false;
    bool FailCloseQuery = false;
};

// The host's work center: DependencyVersion, ProductID, GetMessage and the
// three service objects (absent unless set).
class TTestWorkCenter : public TAutoObject {
    KW_AUTO_MEMBERS()
public:
    int GetDependencyVersion() { return Version; }
    Variant GetProductID()
    {
        if (VarIsEmpty(Product))
            throw EOleException("Unknown name.", DISP_E_UNKNOWNNAME);
        return Product;
    }
    AnsiString GetMessage(const AnsiString& kind, const AnsiString& code) { return kind + code + " text"; }
    Variant GetValidator() { ++Fetches; return Validator; }
    Variant GetLookupServer() { ++Fetches; return LookupServer; }
    Variant GetCounter()
    {
        ++Fetches;
        if (FailCounter)
            throw EOleException("Counter is not available");
        return Counter;
    }

    int Version = 8000;
    Variant Product;
    Variant Validator;
    Variant LookupServer;
    Variant Counter;
    bool FailCounter = false;
    int Fetches = 0;
};

inline const TAutoMemberTable& TTestWorkCenter::ClassMembers()
{
    static const TAutoMemberTable table = TAutoMembers<TTestWorkCenter>(TAutoObject::ClassMembers())
        .ReadOnly("DependencyVersion", &TTestWorkCenter::GetDependencyVersion)
        .ReadOnly("ProductID", &TTestWorkCenter::GetProductID)
        .Method("GetMessage", &TTestWorkCenter::GetMessage)
        .ReadOnly("Com_Validator", &TTestWorkCenter::GetValidator)
        .ReadOnly("Com_Vovodi", &TTestWorkCenter::GetLookupServer)
        .ReadOnly("Com_Counter", &TTestWorkCenter::GetCounter);
    return table;
}

} // namespace host_testing
