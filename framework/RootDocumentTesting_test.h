#pragma once
// TfrmRootDocument: the root document form with nothing on it but its data
// module, for the tests of what every program form does (starting,
// connecting, showing, closing, its language packages).

#include "framework/HostedFormTesting_test.h"
#include "framework/RadicalCF.h"

using TfrmRootDocument = framework_testing::TFormUnderTest<"TfrmRootDocument", TfrmRadical, void, void, 640, 400>;
