#pragma once
// The data-set layer's message texts, each in one place as the class
// library's resource strings are: a raise formats the one text instead of
// spelling it again, so the same condition reads the same wherever it is met.
//
//   DatabaseError(Format(SFieldNotFound, {name}), this);

// An operation that needs an open data set, on a closed one.
inline constexpr const char SDataSetClosed[] = "Cannot perform this operation on a closed dataset";
// A field written while its data set is in none of the states that take a
// value.
inline constexpr const char SNotEditing[] = "Dataset not in edit or insert mode";
inline constexpr const char SFieldNotFound[] = "Field '%s' not found";
inline constexpr const char SIndexNotFound[] = "Index '%s' not found";
// A field the data set's state does not let be written (calculated, look-up,
// aggregate or read-only ones while editing, data fields while calculating).
inline constexpr const char SFieldReadOnly[] = "Field '%s' cannot be modified";
