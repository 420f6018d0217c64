/*
 * Runs SharedLibrary against the real dynamic loader, with one library that opens and one that
 * does not.
 */
#include "platform/shared_library.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(SharedLibrary, FindsASymbolOfALibraryOnTheLoadersPath) {
  SharedLibrary m("libm.so.6");
  ASSERT_TRUE(m.ok()) << m.error();
  auto* cosine = reinterpret_cast<double (*)(double)>(m.symbol("cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  // This failed lookup fills error(), still empty until here, for the next check.
  EXPECT_EQ(m.symbol("no_such_symbol_here"), nullptr);
  EXPECT_NE(m.error().find("no_such_symbol_here"), std::string::npos) << m.error();
}

TEST(SharedLibrary, AMissingLibraryIsToldWithTheLoadersReason) {
  SharedLibrary none("libtarvo-none.so.9");
  EXPECT_FALSE(none.ok());
  EXPECT_NE(none.error().find("libtarvo-none.so.9"), std::string::npos) << none.error();
  // Without a handle symbol() returns before dlsym, so error() keeps the opening failure.
  EXPECT_EQ(none.symbol("cos"), nullptr);
}

}  // namespace
}  // namespace tarvo
