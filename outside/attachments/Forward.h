#pragma once
// The attachment manager's classes, for headers that only pass them around.

namespace attachments {

class TAttachmentManager;
class TfrmAttachments;
struct TAttachedFile;

} // namespace attachments
