// The program's version and the pages' version in src/version.js, from which the build
// takes the project's version and the package its own, are one version.
#include "config.h"

#include <gtest/gtest.h>

#include <string_view>

namespace belmora {
namespace {

TEST(Version, IsTheVersionOfThePages) {
    EXPECT_EQ(kVersion, std::string_view(BELMORA_PAGES_VERSION))
        << "set kVersion in shell/src/config.h to the APP_VERSION of src/version.js";
}

}  // namespace
}  // namespace belmora
