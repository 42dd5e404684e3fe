#include <gtest/gtest.h>

#include "core/format.h"

namespace {

TEST(Format, FillsDirectivesInOrder) {
    EXPECT_EQ(core::format(L"Executing %s...", std::wstring(L"AccountLoginIOReq")),
              L"Executing AccountLoginIOReq...");
    EXPECT_EQ(core::format(L"%s, Execute: '%s'", "AccountLogoutIOReq", std::string("caf\xc3\xa9")),
              L"AccountLogoutIOReq, Execute: 'caf\u00e9'");
    EXPECT_EQ(core::format(L"%d of %u (%x) 100%%", -3, 7U, 255), L"-3 of 7 (ff) 100%");
    EXPECT_EQ(core::format(L"%ls and %s", L"wide", L"more"), L"wide and more");
    EXPECT_EQ(core::format(L"missing %s here"), L"missing  here");
    EXPECT_EQ(core::format(L"flag %d", true), L"flag 1");
}

}  // namespace
