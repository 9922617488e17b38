#include "platform/sheet/XlsFile.h"

#include "platform/sheet/SheetTesting_test.h"

#include <gtest/gtest.h>

namespace {

TEST(TXlsWorkbook, Placeholder) {}

} // namespace
