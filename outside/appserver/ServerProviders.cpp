#include "outside/appserver/ServerProviders.h"

#include "outside/appserver/providers/ProviderServer.h"

namespace appserver {

namespace {

class TInspectionProviders final : public SessionProviders {
public:
    explicit TInspectionProviders(ServerSession& owner) : m_owner(owner), m_state(std::make_shared<ProviderSession>())
    {
        const Identity& who = owner.Who();
        m_state->Db = &owner.Db();
        m_state->UserID = who.UserID;
        m_state->CompanyID = who.CompanyID;
        m_state->UserGroup = owner.UserGroup();
        m_state->Rights = owner.Rights();
        m_state->GroupList = owner.GroupList();
        m_state->ProgramID = owner.ProgramID();
        m_server = std::make_shared<TProviderServer>(m_state);
    }

    Variant AS_ApplyUpdates(const AnsiString& providerName, const Variant& delta, int maxErrors, int& errorCount,
                            Variant& ownerData) override
    {
        m_state->SeqNo.clear();
        m_owner.SetSeqNo({});
        Variant result = Synced().AS_ApplyUpdates(providerName, delta, maxErrors, errorCount, ownerData);
        m_owner.SetSeqNo(m_state->SeqNo);
        return result;
    }
    Variant AS_GetRecords(const AnsiString& providerName, int count, int& recsOut, int options,
                          const WideString& commandText, Variant& params, Variant& ownerData) override
    {
        return Synced().AS_GetRecords(providerName, count, recsOut, options, commandText, params, ownerData);
    }
    Variant AS_DataRequest(const AnsiString& providerName, const Variant& data) override
    {
        return Synced().AS_DataRequest(providerName, data);
    }
    Variant AS_GetProviderNames() override { return Synced().AS_GetProviderNames(); }
    Variant AS_GetParams(const AnsiString& providerName, Variant& ownerData) override
    {
        return Synced().AS_GetParams(providerName, ownerData);
    }
    Variant AS_RowRequest(const AnsiString& providerName, const Variant& row, int requestType,
                          Variant& ownerData) override
    {
        return Synced().AS_RowRequest(providerName, row, requestType, ownerData);
    }
    void AS_Execute(const AnsiString& providerName, const WideString& commandText, Variant& params,
                    Variant& ownerData) override
    {
        Synced().AS_Execute(providerName, commandText, params, ownerData);
    }
    std::optional<std::int64_t> RecordCount() override { return Synced().RecordCount("pvdMain"); }

private:
    // The providers read the session's settings that change between calls,
    // its rights among them.
    TProviderServer& Synced()
    {
        m_state->TopRow = m_owner.TopRow();
        // Taken anew by the session's check of this call.
        m_state->Rights = m_owner.Rights();
        m_state->UserGroup = m_owner.UserGroup();
        m_state->GroupList = m_owner.GroupList();
        m_state->SchemeProgram = m_owner.SchemeProgram();
        m_state->AutoNumber = m_owner.AutoNumber();
        return *m_server;
    }

    ServerSession& m_owner;
    std::shared_ptr<ProviderSession> m_state;
    std::shared_ptr<TProviderServer> m_server;
};

} // namespace

std::unique_ptr<SessionProviders> InspectionProviders(ServerSession& session)
{
    return std::make_unique<TInspectionProviders>(session);
}

} // namespace appserver
