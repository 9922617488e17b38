#pragma once
// Applying a client's delta: the inserts, updates and deletes of every level
// of a provider's packet (head, items, defects) in one database transaction.
//
// Updates and deletes find their row by its key and by the FLAG the client
// read, so a row that someone else saved in the meantime is refused instead
// of overwritten. Each refused row comes back as an error naming its row in
// the delta, with the database's message (or the conflict), and, where the
// row still exists, its current values. When the errors exceed MaxErrors
// (-1 tolerates any number) the whole transaction is rolled back, so with
// MaxErrors 0 nothing of a refused packet stays.
//
// Computed columns are never written. The audit fields come from the
// session: COMPANY, CREATOR, USR_GROUP and CREATE_DATE on insert, MODIFIER
// and MODI_DATE on update; the client's values for them are ignored.
//
//   int errors = 0;
//   Variant result = ApplyDelta(session, InspectionLevels(), delta, 0, errors);   // Null when all applied

#include "outside/appserver/providers/ProviderDefs.h"

namespace appserver {

// The most rows (at every level) one apply takes.
inline constexpr int kMaxDeltaRows = 2000;
// The most bytes one saved document takes in a data packet: a frame of the
// socket (64 MiB) holds the largest packet a client asks for, 40 heads.
inline constexpr std::size_t kMaxDocumentPacketBytes = (std::size_t(64) << 20) / 40;

Variant ApplyDelta(const ProviderSession& session, const ProviderLevel& top, const Variant& delta, int maxErrors,
    int& errorCount);

// The date the server stamps into CREATE_DATE and MODI_DATE (YYYYMMDD, by
// the platform's clock).
std::string ServerToday();

} // namespace appserver
