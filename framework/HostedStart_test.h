#pragma once
// The old name of framework/HostedFormTesting_test.h, kept while tests still include it.
#include "framework/HostedFormTesting_test.h"
