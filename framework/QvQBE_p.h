#pragma once
// What the query dialog's files share: the text helpers, the number and
// year-month forms the condition texts take, and the columns of the
// condition grid.

#include "platform/db/DB.h"

#include <string>
#include <vector>

namespace detail::qbe {

std::string Upper(std::string s);
std::string TrimStd(const std::string& s);
std::vector<std::string> Split(const std::string& text, char sep);
// The number a text reads as, written in invariant form ("" when the text
// is no plain decimal number), whatever the user's number format.
std::string InvariantNumber(const std::string& text);
bool IsNumericKind(TFieldType t);
// A name ending in a number from 01 (TA001) is a column of the table
// itself; the select list names the others.
bool LastTwoArePositive(const std::string& name);
// YYYYMM of a year-month typed in the company layout, as the year-month
// input handler stores it; "" when it cannot be read.
AnsiString YearMonthToSQL(const AnsiString& Text, int DateType, const AnsiString& Separator);
// The column of a field list's item "label<TAB>column".
std::string AfterTab(const std::string& item);

// The columns of the condition grid.
constexpr int kColField = 0, kColOperator = 1, kColValue = 2, kColLogic = 3;

} // namespace detail::qbe
