#pragma once
// The old name of inspection/InspectionProgramTesting_test.h, kept while tests still include it.
#include "inspection/InspectionProgramTesting_test.h"
