// Built only into the test build of the module library (libKWAT27C_testing.so):
// the recording test form, and the one extra export that makes it the
// program form, so a test can drive a controller through a whole life from
// outside the library.

#include "host/DLLMTCtrller.h"
#include "host/ProgramFormTesting_test.h"

extern "C" [[gnu::visibility("default")]] void KWAT27C_UseTestForm()
{
    frmRadicalClass = host_testing::TTestProgramForm::StaticClass();
}
