// The engine's globals before start-up: no log is set.
#include <gtest/gtest.h>

#include "engine/base/KVGlobals.h"

TEST(Globals, LogStartsUnset) { EXPECT_EQ(AppLog.load(), nullptr); }
