#include "outside/txmanager/TxnManager.h"

#include "outside/appserver/Server.h"
#include "outside/workcenter/WorkCenter.h"

#include "platform/db/SocketConnection.h"
#include "platform/rtl/SysUtils.h"

#include <vector>

namespace txmanager {

namespace {

std::vector<Variant> ItemsOf(const Variant& v)
{
    std::vector<Variant> out;
    if (!v.IsArray() || VarArrayDimCount(v) != 1)
        return out;
    for (int i = VarArrayLowBound(v, 1); i <= VarArrayHighBound(v, 1); ++i)
        out.push_back(v[i]);
    return out;
}

AnsiString TextOf(const Variant& v)
{
    return v.IsEmpty() || v.IsNull() || v.VarType() == varError ? AnsiString() : Trim(VarToStr(v));
}

} // namespace

TTxnManager::~TTxnManager() { CloseCOM(); }

const TAutoMemberTable& TTxnManager::ClassMembers()
{
    static const TAutoMemberTable table = TAutoMembers<TTxnManager>(TAutoObject::ClassMembers())
        .Method("DoIt2", &TTxnManager::DoIt2)
        .Method("DoCheck", &TTxnManager::DoCheck)
        .ReadOnly("ReturnSeq", &TTxnManager::ReturnSeq)
        .ReadOnly("ErrorCode", &TTxnManager::ErrorCode)
        .ReadOnly("ResultDesc", &TTxnManager::ResultDesc)
        .ReadOnly("ErrorDescript", &TTxnManager::ErrorDescript)
        .Method("CloseCOM", &TTxnManager::CloseCOM);
    return table;
}

bool TTxnManager::DoIt2(Variant& Params, const Variant&) { return Run(Params, false); }
bool TTxnManager::DoCheck(Variant& Params, const Variant&) { return Run(Params, true); }

void TTxnManager::CloseCOM()
{
    m_server = Variant();
    FreeAndNil(m_connection);
}

bool TTxnManager::Fail(const AnsiString& code, const AnsiString& reason)
{
    m_errorCode = code;
    m_resultDesc = VarArrayOf({"E", "000032", VarArrayOf({reason})});
    m_errorDescript = reason;
    return false;
}

Variant& TTxnManager::Server()
{
    if (m_server.IsEmpty()) {
        const workcenter::TWorkCenterSettings settings = workcenter::WorkCenterSettings();
        if (settings.Address == workcenter::kInProcessAddress) {
            // The local server object logs in with the process's token.
            m_server = CreateOleObject("BRENNIX.Class1");
        } else {
            m_connection = New<TSocketConnection>(nullptr);
            m_connection->SetAddress(settings.Address);
            m_connection->SetPort(settings.Port);
            m_connection->SetSessionToken(appserver::LocalSessionToken());
            m_connection->Open();
            m_server = m_connection->AppServer();
        }
    }
    return m_server;
}

bool TTxnManager::Run(Variant& Params, bool check)
{
    m_returnSeq = m_errorCode = m_errorDescript = AnsiString();
    m_resultDesc = Variant();
    // The form's request: [5] the document list [.., .., action, K key
    // values, FLAG, "", confirm date, program id].
    const std::vector<Variant> request = ItemsOf(Params);
    const std::vector<Variant> docs = request.size() >= 6 ? ItemsOf(request[5]) : std::vector<Variant>();
    if (docs.size() < 8)
        return Fail(kTxnBadRequest, GB("审核请求不完整"));
    const std::size_t k = docs.size() - 7;
    const AnsiString action = UpperCase(TextOf(docs[2]));
    if (action != "DO" && action != "UNDO" && !(check && action.IsEmpty()))
        return Fail(kTxnBadRequest, GB("审核请求的动作不正确：") + action);
    std::vector<Variant> keys(docs.begin() + 3, docs.begin() + 3 + static_cast<std::ptrdiff_t>(k));
    for (Variant& key : keys)
        key = Variant(TextOf(key));
    try {
        Variant& server = Server();
        // The user and company are the login's; a request naming others is
        // not carried out for them.
        const Variant who = server.OleFunction("WhoAmI");
        if (TextOf(request[3]) != VarToStr(who[0]) || TextOf(request[1]) != VarToStr(who[1]))
            return Fail(kTxnIdentity, GB("审核请求的用户或公司与登录者不符"));
        const Variant answer = server.OleFunction("ConfirmDocument", AnsiString(check ? "CHECK" : "DO"),
            VarArrayOf({TextOf(docs[k + 6]), action, VarArrayOf(std::span<const Variant>(keys)), TextOf(docs[k + 5]),
                                    TextOf(docs[k + 3])}));
        const std::vector<Variant> a = ItemsOf(answer);
        if (a.size() < 5)
            return Fail(kTxnServer, GB("应用服务器的审核回复不正确"));
        if (!a[0].AsBoolean()) {
            m_errorCode = VarToStr(a[1]);
            m_resultDesc = a[2];
            m_errorDescript = VarToStr(a[3]);
            if (m_errorCode.IsEmpty())
                m_errorCode = kTxnServer;
            return false;
        }
        m_returnSeq = VarToStr(a[4]);
        return true;
    } catch (const Exception& e) {
        return Fail(kTxnServer, e.Message());
    } catch (const std::exception& e) {
        return Fail(kTxnServer, AnsiString(e.what()));
    }
}

void RegisterTransactionManager()
{
    RegisterOleClass(kTxnManagerProgID, []() -> std::shared_ptr<IDispatch> {
        auto tm = CreateAutoObject<TTxnManager>();
        tm->SetProgID(kTxnManagerProgID);
        return tm;
    });
}

} // namespace txmanager
