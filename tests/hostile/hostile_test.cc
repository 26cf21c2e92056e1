// Short runs of every hostile-box mode (2 s, 8 driver threads each): the
// invariants of run.h must hold.
#include <gtest/gtest.h>

#include "hostile/run.h"

namespace tavrin::hostile {
namespace {

// Parameterized on ModeInfo, so each entry of all_modes() becomes its own test case, and PrintTo
// puts the mode's name in failure output.
class HostileBox : public ::testing::TestWithParam<ModeInfo> {};

TEST_P(HostileBox, InvariantsHoldFor8ThreadsOver2Seconds) {
  const ModeInfo& mode = GetParam();
  const RunReport report = run_mode(mode, RunOptions{});
  EXPECT_TRUE(report.violations.empty()) << mode.name << ": " << describe(report);
  // At least one timed call must have been made, so a run that never reached the driver cannot
  // pass on an empty violation list.
  EXPECT_GT(report.calls, 0u);
}

TEST(HostileBoxOpen, BoxOfAnotherProtocolIsRefusedAndLeavesNothingBehind) {
  const RunReport report = run_foreign_open(RunOptions{});
  EXPECT_TRUE(report.violations.empty()) << describe(report);
}

// The suffix drops every '-' from the mode name, so a name like "a-b" becomes the test name "ab".
INSTANTIATE_TEST_SUITE_P(Modes, HostileBox, ::testing::ValuesIn(all_modes()),
                         [](const ::testing::TestParamInfo<ModeInfo>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c) {
                             if (*c != '-') name += *c;
                           }
                           return name;
                         });

}  // namespace
}  // namespace tavrin::hostile
