#pragma once
// The old name of outside/appserver/ServerTesting_test.h, kept while tests still include it.
#include "outside/appserver/ServerTesting_test.h"
