/*
 * Checks the name lookup with plain files and links in a temporary folder: first through a link of
 * the user's own, then with the matching by-id link removed, and last with a path that does not
 * exist. The steps build on one another, so their order matters.
 */
#include "platform/serial_names.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace tarvo {
namespace {

TEST(SerialDeviceNames, PathIsResolvedAndTheByIdLinkPointingAtItFound) {
  char tmpl[] = "/tmp/serial-names-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  namespace fs = std::filesystem;
  fs::path root(tmpl);
  std::ofstream(root / "ttyUSB3").put('\n');
  std::ofstream(root / "ttyUSB4").put('\n');
  fs::create_directory(root / "by-id");
  // Relative targets start from by-id itself, so this one is <root>/ttyUSB4, an adapter the lookup
  // has to pass over.
  fs::create_symlink("../ttyUSB4", root / "by-id" / "usb-Other_0001-if00-port0");
  fs::create_symlink("../ttyUSB3", root / "by-id" / "usb-Lab_Adapter_1234-if00-port0");
  fs::create_symlink(root / "ttyUSB3", root / "instrument");  // as --com1 may name it

  SerialDeviceNames names =
      serialDeviceNames((root / "instrument").string(), (root / "by-id").string());
  EXPECT_EQ(names.resolved, (root / "ttyUSB3").string());
  EXPECT_EQ(names.byId, (root / "by-id" / "usb-Lab_Adapter_1234-if00-port0").string());

  // A device no link points at, and one that is not there.
  fs::remove(root / "by-id" / "usb-Lab_Adapter_1234-if00-port0");
  // The link to ttyUSB4 is still there and must not be taken instead.
  EXPECT_EQ(serialDeviceNames((root / "ttyUSB3").string(), (root / "by-id").string()).byId, "");
  SerialDeviceNames missing =
      serialDeviceNames((root / "ttyS9").string(), (root / "by-id").string());
  EXPECT_EQ(missing.resolved, (root / "ttyS9").string());
  EXPECT_EQ(missing.byId, "");
  fs::remove_all(root);
}

}  // namespace
}  // namespace tarvo
