#pragma once
// The work center's classes, for headers that only pass them around.

namespace workcenter {

class TWorkCenterSession;
class TWorkCenterManager;
class TComValidator;
class TComVovodi;
class TComCounter;
class TfrmLookup;
class TfrmInputDay;
class TfrmPhrase;
class TfrmCalculator;
struct TWorkCenterLogin;
struct TWorkCenterSettings;

} // namespace workcenter
