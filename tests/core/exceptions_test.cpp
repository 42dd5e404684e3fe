#include <gtest/gtest.h>

#include "core/exceptions.h"

TEST(Exceptions, Placeholder) { EXPECT_STREQ(core::core_exception("x").what(), "x"); }
