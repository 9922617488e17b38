#pragma once
// Applying a client's delta: the inserts, updates and deletes of every level
// of a provider's packet (head, items, defects) in one database transaction.
//
// Every row is the session's company's: its key takes the session's company
// whatever the delta says, so a delta cannot reach another company's rows.
// Updates and deletes find their row by its key and by the FLAG the client
// read, so a row that someone else saved in the meantime is refused instead
// of overwritten. A row that only carries changed rows below it (a carrier)
// is matched the same way and counts the save too, so two writers of one
// document never both succeed. A nested row must belong to the row it is
// nested in, before and after the change: no row moves to another document.
//
// The user's rights (ProviderSession::Rights, read from POWER_DATA) decide
// per document: adding needs the add right, changing anything of a stored
// document or deleting it the edit or delete right for a record of its
// creator's class (read from the stored row).
//
// Each refused row comes back as an error naming its row in the delta, with
// the server's own message (never the database engine's text), and, where
// the row still exists, its current values. Codes: 1 changed or gone
// meanwhile, 2 refused by the database, 3 not part of its document, 4 too
// large (a text for its column, a document for a packet), 5 denied by the
// rights. When the errors exceed MaxErrors (-1 tolerates any number) the
// whole transaction is rolled back, so with MaxErrors 0 nothing of a refused
// packet stays; a document too large always rolls the apply back.
//
// A document that is confirmed, void (DocumentState.h) or held by its
// sign-off takes no change and no delete (code 5); its confirm code changes
// only by a void or its cancel, which need the void right, and a new
// document is stored unconfirmed: confirming is the confirm transaction's
// (Confirm.h). With the session's AutoNumber on, every new head gets the
// next number of its last key, and its new rows below take it.
//
// Computed columns are never written. The audit fields come from the
// session: COMPANY, CREATOR, USR_GROUP and CREATE_DATE on insert, MODIFIER
// and MODI_DATE on update; FLAG is 1 for a new row and the next save count
// (after 999 again 0) on every update. The client's values for them are
// ignored. A delta of more than kMaxDeltaRows rows, one without FLAG, or one
// with text its code page does not define raises EDatabaseError.
//
//   int errors = 0;
//   Variant result = ApplyDelta(session, InspectionLevels(), delta, 0, errors);   // Null when all applied

#include "outside/appserver/providers/ProviderDefs.h"

#include <cstdint>
#include <memory>

namespace appserver {

// The save count after one more save, as SQL over the row's FLAG column: it
// starts again at 0 after 999. Every server write of a stored row uses it.
inline constexpr const char* kNextFlagSql = "CASE WHEN COALESCE(FLAG, 0) >= 999 THEN 0 ELSE COALESCE(FLAG, 0) + 1 END";

// The most rows (at every level) one apply takes.
inline constexpr int kMaxDeltaRows = 2000;
// What an apply works out of a delta's column list; given columns, an apply
// reuses the one it holds when the delta's columns are the same, and leaves
// there the one it used (a provider keeps it for its next apply).
class ApplyColumns;
Variant ApplyDelta(const ProviderSession& session, const ProviderLevel& top, const Variant& delta, int maxErrors,
    int& errorCount, std::shared_ptr<const ApplyColumns>* columns = nullptr);

// An upper bound of the bytes of the packet of the stored document whose
// head has key in top's table, read from the database: the size an apply
// files for a document it saved (the maximum when the database cannot say).
std::uint64_t DocumentPacketBound(const ProviderSession& session, const ProviderLevel& top, const SqlParams& key);

// The date the server stamps into CREATE_DATE and MODI_DATE (YYYYMMDD, by
// the platform's clock).
std::string ServerToday();

} // namespace appserver
