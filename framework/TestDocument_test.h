#pragma once
// The old name of framework/DocumentFormTesting_test.h, kept while tests still include it.
#include "framework/DocumentFormTesting_test.h"
