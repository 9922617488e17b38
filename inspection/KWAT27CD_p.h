#pragma once
// What the units of the inspection data module share: reading the answers
// of the validator and the server functions, numbers in texts, and the walk
// over every body row whatever the page filter shows.

#include "platform/db/DB.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Variants.h"

#include <functional>

class TClientDataSet;
class TDataSource;

namespace kwat27::detail {

// The elements of a one-dimensional array (none for anything else).
int ElementCount(const Variant& Array);
// Element n (from 1) of an array, Empty beyond it or for a non-array.
Variant Element(const Variant& Array, int n);
// Column n of a validator row (Row[n-1]) as text.
AnsiString RowText(const Variant& Row, int n);
double RowNumber(const Variant& Row, int n);
// The count of values of a LookupCodeValues answer ([n, value 1 ... n]),
// and value n (Result[n]) as text or number.
int ValueCount(const Variant& Result);
AnsiString ValueText(const Variant& Result, int n);
double ValueNumber(const Variant& Result, int n);
// A value as a number: numbers as they are, texts read in the invariant
// form (a point for the decimals), anything else 0.
double NumberOf(const Variant& Value);
// A number in the plain invariant form the server reads ("12.5", "-3"),
// whatever the user's decimal separator.
AnsiString PlainNumber(double Value);
// A number as a field's text, in the form the field reads back.
AnsiString FieldNumber(double Value);
// The first value of an array answer, or the answer itself when it is no
// array; nullopt-like: Found False when there is none.
bool FirstValue(const Variant& Answer, double& Value);

// Runs Step over every row of Body with its filter off, its events and its
// controls' updates held, and gives back the filter, the events and the
// position afterwards, also on failure.
void ForEveryBodyRow(TClientDataSet* Body, TDataSource* Source, const std::function<void()>& Step);

} // namespace kwat27::detail
