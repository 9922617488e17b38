#pragma once
// The sign-off service as this server keeps it: the job queue MLJOBQUE,
// the steps of each document's flow (SVRSIGNOFF) and the document's
// sign-off status field, reached through four named server functions:
//
//   "INSERTMLJOB" [job]                              0 queued and locked ("S"), 1 already being signed off,
//                                                    2 no flow, 3 no such document or its state forbids the action
//   "GetMLApprove" [user, flow, key condition, cp]   the status XML: RetVal / RetInfo / ApproveInfo ...
//   "CallWebService" [url, method, request, "N"]     a Response document with the opinion page's URL
//   "RecordMLApprove" [program, keys, "Y"|"N"(, next approver)]
//                                                    the caller decides the step waiting for them
//
// A queued job waits for its first recipient, the job's contact person.
// The first decision takes it out of the queue; an approval naming a next
// approver opens the next pass (status "1"), an approval without one ends
// the flow approved ("3"), a rejection ends it rejected ("2"). Every change
// of status is written into the document's head, in the caller's company.
//
// Nothing is taken on trust from the caller: the company and user are the
// session's, the job's field names must be the sign-off fields the program
// sets for the document type, and the key condition of a status request is
// read as key values (never run as SQL).

#include "outside/appserver/Session.h"
#include "outside/appserver/storage/Storage.h"

#include "platform/rtl/Variants.h"

#include <string>
#include <vector>

namespace appserver {

// The opinion pages the web mode opens live under this address.
inline constexpr const char* kOpinionPageBase = "http://127.0.0.1/signoff/opinion";

class SignOff {
public:
    SignOff(Storage& db, const Identity& who) : m_db(db), m_who(who) {}

    Variant InsertMLJob(const Variant& params);
    Variant GetMLApprove(const Variant& params);
    Variant CallWebService(const Variant& params);
    Variant RecordMLApprove(const Variant& params);

private:
    struct Head {
        std::string Table;
        std::vector<std::string> Keys;
    };
    // The program's head table and key fields, from its server data.
    Head HeadOf(const std::string& program);
    void SetDocumentStatus(const std::string& program, const std::string& keys, const std::string& status);

    Storage& m_db;
    Identity m_who;
};

} // namespace appserver
