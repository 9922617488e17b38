#pragma once
// The transaction manager's classes, for headers that only pass them around.

namespace txmanager {

class TTxnManager;

} // namespace txmanager
