#pragma once
// The states of a document that decide whether it may still change: its
// confirm code and its sign-off status.
//
// One reading serves both ends, as UserRights.h does for rights: the
// document form refuses to edit or delete what these rules lock, and the
// application server refuses a delta that would change or delete such a
// document, so a document the client will not touch cannot be reached by a
// crafted delta either.
//
//   if (IsConfirmedOrVoidCode(code) || IsSignOffLockedStatus(status)) refuse();

#include <string_view>

// Confirm codes: "Y" confirmed, "N" (or empty) not confirmed, "V" void, "U"
// the fourth code of the descendants' data, which locks as a confirm does.
constexpr bool IsConfirmedOrVoidCode(std::string_view code)
{
    return code == "Y" || code == "U" || code == "V";
}

// Sign-off states in which the workflow holds the document: sent, being
// signed, or a cancel of its confirm or void under way.
constexpr bool IsSignOffLockedStatus(std::string_view status)
{
    return status == "1" || status == "4" || status == "5" || status == "6" || status == "S";
}

// What a change of a stored document's confirm code from Stored to New
// (both trimmed; empty counts as "N") is: not a change, a void ("N" to
// "V"), a cancel of a void ("V" to "N"), or one only the confirm
// transaction may make (to or from "Y" or "U").
enum class TConfirmCodeChange { None, Void, CancelVoid, ConfirmOnly };

constexpr TConfirmCodeChange ConfirmCodeChange(std::string_view stored, std::string_view now)
{
    const std::string_view s = stored.empty() ? std::string_view("N") : stored;
    const std::string_view n = now.empty() ? std::string_view("N") : now;
    if (s == n)
        return TConfirmCodeChange::None;
    if (s == "N" && n == "V")
        return TConfirmCodeChange::Void;
    if (s == "V" && n == "N")
        return TConfirmCodeChange::CancelVoid;
    return TConfirmCodeChange::ConfirmOnly;
}
