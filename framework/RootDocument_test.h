#pragma once
// The old name of framework/RootDocumentTesting_test.h, kept while tests still include it.
#include "framework/RootDocumentTesting_test.h"
