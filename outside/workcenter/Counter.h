#pragma once
// Com_Counter: the company's system values and the named server functions,
// passed to the application server for the logged-in user.
//
//   Variant name = "SimpleSQL", params = VarArrayOf({query, "MB002", "DEMO", "N"});
//   Variant rows = counter.OleFunctionRef("GETCOUNTER", {&name, &params, &extra});

#include "outside/workcenter/Forward.h"

#include "platform/ole/ComObj.h"

#include <memory>

namespace workcenter {

class TComCounter : public TAutoObject {
    KW_AUTO_MEMBERS()
public:
    explicit TComCounter(std::shared_ptr<TWorkCenterSession> session) : m_session(std::move(session)) {}

    // [0..1, 0..n-1]: [0, i] a name, [1, i] its value. Only the login's own
    // company is answered.
    Variant GetSysInfo(const AnsiString& CompanyID);
    // Runs the named server function with its parameter array and answers
    // what it answers. Name and Params come by reference, as the module
    // passes them, and are left as they are. Extra is [CompanyID, Database]
    // and may be left out; a company other than the login's is refused. An
    // unknown name, a wrong parameter count or a failure raise EOleException
    // with the server's text.
    Variant GETCOUNTER(Variant& Name, Variant& Params, const Variant& Extra);

private:
    std::shared_ptr<TWorkCenterSession> m_session;
};

} // namespace workcenter
