// Naming a box by id and comparing port paths.
#include <gtest/gtest.h>

#include "device/box_id.h"
#include "device/path_compare.h"

namespace tavrin {
namespace {

BoxInfo box(std::optional<std::string> serial) {
  BoxInfo b;
  b.port = PortInfo{"/dev/ttyACM0", std::move(serial), 0x1A86, 0x55D3};
  b.version.mac = {0x02, 0x54, 0xAB, 0x52, 0x00, 0x0F};
  return b;
}

// Separators, letter case and surrounding spaces all fall away, so each spelling reduces to the
// same six MAC bytes.
TEST(BoxId, MacMatchesWithAnySeparatorsAndCase) {
  const BoxInfo b = box(std::nullopt);
  for (const char* id : {"02:54:ab:52:00:0f", "02-54-AB-52-00-0F", "0254AB52000F",
                         "0254ab52000f", " 02.54.Ab.52.00.0f "}) {
    EXPECT_TRUE(box_matches_id(b, id)) << id;
  }
  // Rejected: five bytes, a different last byte, an empty id, and a seventh byte appended.
  for (const char* id : {"02:54:ab:52:00", "0254ab52000e", "", "02:54:ab:52:00:0f:00"}) {
    EXPECT_FALSE(box_matches_id(b, id)) << id;
  }
}

TEST(BoxId, SerialMatchesAsPassedOrNormalisedIgnoringCase) {
  EXPECT_TRUE(box_matches_id(box("SIM0001"), "sim0001"));
  EXPECT_TRUE(box_matches_id(box("SIM-0001"), "sim-0001"));
  // Only normalising both sides drops the hyphen, so this case shows normalisation is tried after
  // the plain case-insensitive compare.
  EXPECT_TRUE(box_matches_id(box("SIM0001"), "SIM-0001"));  // normalised
  EXPECT_FALSE(box_matches_id(box("SIM0001"), "SIM0002"));
  // With no USB serial the id can only match the MAC.
  EXPECT_FALSE(box_matches_id(box(std::nullopt), "SIM0001"));
}

TEST(BoxId, NormalisingKeepsAsciiLettersAndDigitsInLowerCase) {
  // Punctuation, the underscore and the non-ASCII bytes are all dropped, leaving "ab9z".
  EXPECT_EQ(normalise_box_id("Ab:9-Z_\xc3\xa9."), "ab9z");
}

TEST(PathCompare, ComparesComponentByComponent) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Doubled slashes, "." components and a trailing slash are ignored, but ".." and relative versus
  // absolute paths still differ.
  const Case cases[] = {
      {"/dev/ttyACM0", "/dev/ttyACM0", true},
      {"/dev//ttyACM0", "/dev/ttyACM0", true},
      {"/dev/./ttyACM0", "/dev/ttyACM0", true},
      {"/dev/ttyACM0/", "/dev/ttyACM0", true},
      {"/dev/ttyACM0", "/dev/ttyACM1", false},
      {"dev/ttyACM0", "/dev/ttyACM0", false},
      {"/dev/../dev/ttyACM0", "/dev/ttyACM0", false},  // no resolution
      {"./ttyACM0", "ttyACM0", false},
      {"/dev/ttyACM", "/dev/ttyACM0", false},
  };
  // Each pair is checked in both orders, so same_path must be symmetric.
  for (const Case& c : cases) {
    EXPECT_EQ(same_path(c.a, c.b), c.same) << c.a << " vs " << c.b;
    EXPECT_EQ(same_path(c.b, c.a), c.same) << c.b << " vs " << c.a;
  }
}

}  // namespace
}  // namespace tavrin
