#pragma once
// The runtime library's message texts, each in one place as its resource
// strings are: a raise formats the one text instead of spelling it again,
// so the same condition reads the same wherever it is met.
//
//   throw EListError(Format(SListIndexError, {index}));

// An index outside a list, a collection or a control's items.
inline constexpr const char SListIndexError[] = "List index out of bounds (%d)";
