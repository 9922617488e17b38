#pragma once
// The provider layer every session gets unless another is installed: the
// inspection program's providers (ProviderServer.h: pvdMain, pvdColor,
// pvdConSave) over the session's database, acting for the session's user,
// company, group and program, and following its top-row limit and the
// program its last LoadTable named.

#include "outside/appserver/Server.h"

#include <memory>

namespace appserver {

std::unique_ptr<SessionProviders> InspectionProviders(ServerSession& session);

} // namespace appserver
