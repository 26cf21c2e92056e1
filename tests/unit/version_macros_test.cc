// The header's compile-time version macros against what the library reports
// at run time: a program that checks the macros must see the library it
// runs with.
#include <gtest/gtest.h>

#include <string>

#include "tavrin.h"

namespace {

TEST(VersionMacros, MatchTheLibrary) {
  EXPECT_EQ(static_cast<unsigned>(TAVRIN_ABI_VERSION), tavrin_abi_version());
  EXPECT_STREQ(TAVRIN_VERSION_STRING, tavrin_version_string());
  EXPECT_EQ(std::to_string(TAVRIN_VERSION_MAJOR) + "." + std::to_string(TAVRIN_VERSION_MINOR) +
                "." + std::to_string(TAVRIN_VERSION_PATCH),
            tavrin_version_string());
}

}  // namespace
