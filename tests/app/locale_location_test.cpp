// Where the desktop program keeps locale.ini: a folder's own file, else the user's copy in
// the configuration folder, made once from the packaged example.
#include "app/locale_location.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "locale_test_support.h"

namespace ostrel {
namespace {

TEST(LocaleLocation, ConfigFolderFollowsTheBaseDirectoryRules) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string expected;
  };
  // An absolute XDG_CONFIG_HOME gets "ostrel/" with a single separator. A null, empty or relative
  // value falls back to home plus ".config/ostrel/". Without an absolute home the result is empty.
  const Case cases[] = {
      {"/cfg", "/home/u", "/cfg/ostrel/"},
      {"/cfg/", "/home/u", "/cfg/ostrel/"},
      {nullptr, "/home/u", "/home/u/.config/ostrel/"},
      {"", "/home/u", "/home/u/.config/ostrel/"},
      // A relative XDG_CONFIG_HOME is to be ignored.
      {"cfg", "/home/u", "/home/u/.config/ostrel/"},
      {nullptr, nullptr, ""},
      {nullptr, "relative", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(userConfigFolder(c.xdg, c.home), c.expected)
        << (c.xdg ? c.xdg : "(null)") << " " << (c.home ? c.home : "(null)");
  }
}

TEST(LocaleLocation, FolderWithItsOwnLocaleFileKeepsUsingIt) {
  test::TempFolder portable;
  test::TempFolder config;
  test::writeBytes(portable.localePath(), "[Total]\r\n");
  // The program folder already has its own locale.ini, so it is kept, and the configuration folder
  // is not even created.
  EXPECT_EQ(chooseLocaleFolder(portable.folder(), config.folder() + "ostrel/"), portable.folder());
  EXPECT_FALSE(std::filesystem::exists(config.folder() + "ostrel"));
}

TEST(LocaleLocation, InstalledProgramMakesAWritableCopyOfTheExampleOnce) {
  test::TempFolder shared;
  test::TempFolder config;
  const std::string example = shared.folder() + "locale.ini.example";
  test::writeBytes(example, "[Total]\r\nAppName = Example\r\n");
  // The example is read-only, yet the copy must be writable by its owner. The copy is made in
  // "deep/ostrel/", whose missing levels are created as well.
  test::makeReadOnly(example);
  const std::string own = config.folder() + "deep/ostrel/";

  EXPECT_EQ(chooseLocaleFolder(shared.folder(), own), own);
  EXPECT_EQ(test::readBytes(own + "locale.ini"), "[Total]\r\nAppName = Example\r\n");
  const auto perms = std::filesystem::status(own + "locale.ini").permissions();
  EXPECT_NE(perms & std::filesystem::perms::owner_write, std::filesystem::perms::none);

  // The user's file is never replaced by the example again.
  test::writeBytes(own + "locale.ini", "[Total]\r\nAppName = Mine\r\n");
  // The second call finds the user's edited file and leaves it as it is.
  EXPECT_EQ(chooseLocaleFolder(shared.folder(), own), own);
  EXPECT_EQ(test::readBytes(own + "locale.ini"), "[Total]\r\nAppName = Mine\r\n");
  // Gives the example back its write permission, since TempFolder restores permissions only for
  // its locale.ini.
  std::filesystem::permissions(example, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
}

TEST(LocaleLocation, WithoutExampleOrConfigFolderNothingIsMade) {
  test::TempFolder shared;
  test::TempFolder config;
  const std::string own = config.folder() + "ostrel/";
  // Without an example, the configuration folder is still chosen but no locale.ini appears in it.
  // An empty configuration folder leaves the shared folder in use.
  EXPECT_EQ(chooseLocaleFolder(shared.folder(), own), own);
  EXPECT_FALSE(std::filesystem::exists(own + "locale.ini"));
  EXPECT_EQ(chooseLocaleFolder(shared.folder(), ""), shared.folder());
}

}  // namespace
}  // namespace ostrel
