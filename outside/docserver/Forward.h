#pragma once
// The document-management server's classes, for headers that only pass them
// around.

namespace docserver {

class TDocumentServer;

} // namespace docserver
