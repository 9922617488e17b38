#include "host/DLLFunc.h"

TClassOf<TDLLBaseController> DLLControllerClass;

extern "C" TDLLBaseController* GetController()
{
    if (!DLLControllerClass)
        throw Exception("QVZ DLL Internal Error :\rNot Assign \"DLLControllerClass\" varible");
    return DLLControllerClass.Create();
}
