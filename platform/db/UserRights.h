#pragma once
// The user's rights in a program, read from the server data line POWER_DATA.
//
// One reading serves both ends: the document form turns POWER_DATA into its
// command rights with it, and the application server reads the same text
// from its rights table to refuse what those rights deny, so a command the
// client disables is refused by the server too.
//
//   TUserRights r = PowerDataRights("x,N,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY");
//   bool canAdd = HasRight(r, rightAdd);
//   bool canEdit = MayChangeRecord(r, rightEdit, RecordClassOf(creator, group, userID, groupList));

#include <cstdint>
#include <string_view>

// Rights numbered 0 to 59, one bit each.
using TUserRights = std::uint64_t;

// The numbered rights the commands test.
enum TUserRight : int {
    rightByCreator = 31, // edit, delete, confirm, un-confirm, print and void follow the record's creator
    rightPriceFields = 32,
    rightAmountFields = 33,
    rightPriceReadOnly = 34,
    rightAmountReadOnly = 35,
    rightAdd = 36,
    rightQuery = 37,
    rightEdit = 38,
    rightDelete = 39,
    rightConfirm = 40,
    rightUnconfirm = 41,
    rightPrint = 42,
    rightSignOff = 43,
    rightVoid = 45,
};

// Whose record it is, for rights that follow the creator: the user's own,
// one of a group in the user's group list, or another's.
enum class TRecordClass { Own, Group, Other };

constexpr bool HasRight(TUserRights rights, int n) { return n >= 0 && n < 64 && ((rights >> n) & 1) != 0; }
constexpr TUserRights WithRight(TUserRights rights, int n) { return rights | (TUserRights{1} << n); }

// Rights 15 to 29 only for an empty text (no command right); otherwise
// rights 0 to 14, query, and those POWER_DATA's items grant: [1] "Y"/"y"
// right 30, [2] "Y"/"y" right 31, [3] a character per command (counted
// from 1, the first not read), [4] and [5] the group's and others' rights
// 46 to 52 and 53 to 59. A missing item or character grants nothing.
TUserRights PowerDataRights(std::string_view powerData);

// The class of a record stamped with creator and group, for userID whose
// group list is groupList (group ids in single or double quotes). A record
// without a creator is the user's own.
TRecordClass RecordClassOf(std::string_view creator, std::string_view group, std::string_view userID,
    std::string_view groupList);

// Whether rights allow one of the commands that follow the creator (edit,
// delete, confirm, un-confirm, print, void: given by its own-record right)
// on a record of the class. Without right 31 the own-record right holds for
// every record; with it a group's record needs the matching right of 46 to
// 52 and another's the matching right of 53 to 59.
bool MayChangeRecord(TUserRights rights, TUserRight ownRight, TRecordClass recordClass);
