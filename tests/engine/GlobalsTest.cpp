/*
 * Checks that the shared log pointer starts out null.
 */
#include <gtest/gtest.h>

#include "engine/KVGlobals.h"

TEST(Globals, LogStartsUnset) { EXPECT_EQ(AppLog.load(), nullptr); }
