#pragma once
// What the document form's files share.

class TObject;

namespace detail {

// The published Boolean property of c (ReadOnly, Enabled) is set; False
// when c has none.
bool PublishedBool(TObject* c, const char* name);

} // namespace detail
