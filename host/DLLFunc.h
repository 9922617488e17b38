#pragma once
// The module library's one export. A host finds GetController by name in the
// loaded library and owns (and frees) the controller it answers.
//
//   auto get = reinterpret_cast<TGetControllerFunc>(dlsym(lib, "GetController"));
//   TDLLBaseController* ctl = get();

#include "host/DLLBaseCtrller.h"

// The controller class GetController makes; set when the library loads.
extern TClassOf<TDLLBaseController> DLLControllerClass;

// A new controller of DLLControllerClass; raises the internal error when the
// class is not set. Visible even where the library hides everything else.
extern "C" [[gnu::visibility("default")]] TDLLBaseController* GetController();

using TGetControllerFunc = TDLLBaseController* (*)();
