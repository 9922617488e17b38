#pragma once
// Com_Vovodi: the look-up server. It shows the look-up window over a
// catalogued query of the application server, and the date, phrase and
// calculator pickers, each as a modal form, and answers what the user chose.
//
//   Variant rows = lookups.OleFunction("F2GetData", request);   // 19-item request
//   if (rows.IsArray()) code = rows[0][0];

#include "outside/workcenter/Forward.h"

#include "platform/ole/ComObj.h"
#include "platform/rtl/InterfaceCodePage.h"

#include <memory>
#include <vector>

namespace workcenter {

// The section of the user's settings that holds the common phrases, stored
// for every program.
inline constexpr const char* kPhraseSection = "CommonPhrases";

class TComVovodi : public TAutoObject {
    KW_AUTO_MEMBERS()
public:
    explicit TComVovodi(std::shared_ptr<TWorkCenterSession> session, TCodePage interfaceCodePage = TCodePage::GB)
        : m_session(std::move(session)), m_interfaceCodePage(interfaceCodePage)
    {
    }

    // The look-up window of the request's table code [0] and query number
    // [1] with its keys [2], the filter starting as the typed text [4].
    // Answers the chosen rows (an array of rows, each an array of its
    // columns), or unassigned when the user cancelled. A request of another
    // size, an unknown query or too few keys raise EOleException.
    Variant F2GetData(const Variant& Request);
    // The date picker on [ROC, YYYYMMDD, Database] (an invalid or empty date
    // starts on today); answers YYYYMMDD, or "" when cancelled.
    AnsiString ShowInputDay(const Variant& Args);
    // The phrase picker for the login's user: 0 with Text as the picker left
    // it, or -1 (Text unchanged) when cancelled.
    int GetPhrase2(const AnsiString& UserID, const AnsiString& CompanyID, const Variant& Handle, Variant& Text);
    // FIXME: item characteristics are not kept here; the window answers
    // nothing chosen.
    Variant ShowCharaters(const Variant& User, const Variant& Company, const Variant& Item, const Variant& Flag,
        const Variant& Handle);
    // The calculator starting on Expr: its value as text, or "" when
    // cancelled.
    AnsiString GetCalcValue(const AnsiString& Expr, const Variant& Handle);

    // The user's common phrases, in the order they were added.
    std::vector<AnsiString> Phrases();
    void AddPhrase(const AnsiString& phrase);

private:
    std::shared_ptr<TWorkCenterSession> m_session;
    TCodePage m_interfaceCodePage = TCodePage::GB;
};

} // namespace workcenter
