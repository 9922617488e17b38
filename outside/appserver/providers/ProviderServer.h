#pragma once
// The providers of one application-server session, as the client data sets
// reach them through IAppServer:
//
//   pvdMain    the inspection documents: head rows with their items nested
//              in "qryBody" and each item's defects in "qryFoot"; applies
//              the client's deltas (Resolver.h).
//   pvdColor   per head row its key and the colour string of every enabled
//              head component of the program's colour rules, and per item
//              ("qryBodyColor") those of the body components.
//   pvdConSave the session user's saved query schemes of the program the
//              last LoadTable named.
//
// The documents and their colours are read only with the query right in
// the program (ProviderSession::Rights), the saved schemes always.
//
// A packet of a counted number of heads (a client's PacketRecords) leaves
// each head's items and defects (and colours of items) out: the client asks
// for one document's when it shows it, by a row request for its details
// (foDetails) naming the head by its key. A read of all rows carries them.
//
// Each provider keeps a packet cursor: the first call after a reset (and
// grReset) runs its query again; later calls hand out the next rows. A data
// request [where, order] sets the condition and sort order of the next
// query; both texts pass the condition grammar (Condition.h) first and are
// refused with EDatabaseError when they leave it. Head queries stop at the
// session's top-row limit.
//
//   auto session = std::make_shared<ProviderSession>();
//   session->Db = db.get(); session->UserID = "admin"; ...
//   auto server = std::make_shared<TProviderServer>(session);
//   cds->SetAppServer(server); cds->SetProviderName("pvdMain"); cds->Open();

#include "outside/appserver/providers/ProviderDefs.h"

#include "platform/db/Provider.h"

#include <memory>
#include <string>
#include <vector>

namespace appserver {

class TProviderServer : public IAppServer {
public:
    explicit TProviderServer(std::shared_ptr<ProviderSession> session);
    ~TProviderServer() override;

    Variant AS_ApplyUpdates(const AnsiString& providerName, const Variant& delta, int maxErrors, int& errorCount,
        Variant& ownerData) override;
    Variant AS_GetRecords(const AnsiString& providerName, int count, int& recsOut, int options,
        const WideString& commandText, Variant& params, Variant& ownerData) override;
    Variant AS_DataRequest(const AnsiString& providerName, const Variant& data) override;
    Variant AS_GetProviderNames() override;
    Variant AS_GetParams(const AnsiString& providerName, Variant& ownerData) override;
    Variant AS_RowRequest(const AnsiString& providerName, const Variant& row, int requestType,
        Variant& ownerData) override;
    void AS_Execute(const AnsiString& providerName, const WideString& commandText, Variant& params,
        Variant& ownerData) override;

    // The number of rows the provider's current condition selects, within
    // the top-row limit (the head total the client shows).
    int RecordCount(const AnsiString& providerName);

    ProviderSession& Session() const { return *m_session; }

private:
    struct Provider;
    Provider& Find(const AnsiString& name);
    void Reset(Provider& p);
    CompiledSql Where(const Provider& p) const;
    // What a session may read of the provider's rows whatever its client
    // asks (its company's documents, its own schemes).
    CompiledSql SessionWhere(const Provider& p) const;
    void RequireQueryRight(const Provider& p) const;
    // Files the documents whose heads a packet of these bytes carried with
    // the session's known sizes.
    void RememberSizes(const ProviderLevel& level, const SqlResult& heads, std::size_t bytes) const;

    std::shared_ptr<ProviderSession> m_session;
    std::vector<std::unique_ptr<Provider>> m_providers;
};

// The colour rules of a program (table ADMNH) as the levels of pvdColor:
// the head keys plus one text column per enabled head component, nested in
// "qryBodyColor" the item keys plus one per enabled body component. Each
// column holds the colour string of the first condition that holds for the
// row ("bkcolor=...;colorx=...;msg=...;"), or an empty text.
std::unique_ptr<ProviderLevel> ColorLevels(Storage& db, const std::string& programID);

} // namespace appserver
