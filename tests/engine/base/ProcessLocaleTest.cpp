// Word matching and the numbers the program writes come out the same whatever locale the process runs
// under: the command line sets none ("C"), the window takes the user's.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/Text.h"
#include "engine/base/WordMatch.h"
#include "engine/results/DFinderSort.h"
#include "engine/settings/Filter.h"
#include "engine/settings/SettingsUnit.h"
#include "platform/SystemInfo.h"
#include "support/TestSupport.h"

namespace {

// The whole process locale for one scope; LOCPATH only while the locale is loaded, so that nothing
// else looks for its locales there.
class ScopedLocale {
 public:
  ScopedLocale(const std::string& name, const std::string& folder) : FSaved(std::setlocale(LC_ALL, nullptr)) {
    if (!folder.empty()) setenv("LOCPATH", folder.c_str(), 1);
    FSet = std::setlocale(LC_ALL, name.c_str()) != nullptr;
    if (!folder.empty()) unsetenv("LOCPATH");
  }
  ~ScopedLocale() { std::setlocale(LC_ALL, FSaved.c_str()); }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;
  bool Set() const { return FSet; }

 private:
  std::string FSaved;
  bool FSet = false;
};

struct TLocale {
  std::string Name;
  std::string Folder;  // empty for one the system has
};

// A UTF-8 locale whose decimal separator is U+066B, two bytes long (as in Pashto); built once per run
// with localedef from the sources of the "locales" package. Empty when it cannot be built.
std::optional<TLocale> WideSeparatorLocale() {
  static const std::optional<TLocale> built = []() -> std::optional<TLocale> {
    const auto dir = vltest::MakeTempDir("locale");
    std::string source;
    for (const char* category : {"LC_CTYPE", "LC_COLLATE", "LC_TIME", "LC_MONETARY", "LC_MESSAGES"})
      source += std::string(category) + "\ncopy \"POSIX\"\nEND " + category + "\n";
    source += "LC_NUMERIC\ndecimal_point \"<U066B>\"\nthousands_sep \"\"\ngrouping -1\nEND LC_NUMERIC\n";
    vltest::WriteFile(dir / "source", source);
    const std::string command = "localedef -c -i '" + (dir / "source").string() + "' -f UTF-8 '" +
                                (dir / "wide.UTF-8").string() + "' >/dev/null 2>&1";
    (void)std::system(command.c_str());  // warns, and so fails, about the categories left out
    TLocale locale{"wide.UTF-8", dir.string()};
    if (!std::filesystem::exists(dir / "wide.UTF-8" / "LC_NUMERIC")) return std::nullopt;
    ScopedLocale probe(locale.Name, locale.Folder);
    return probe.Set() ? std::optional<TLocale>(locale) : std::nullopt;
  }();
  return built;
}

std::vector<TLocale> Locales() {
  std::vector<TLocale> locales{{"C", ""}, {"C.UTF-8", ""}};
  if (auto wide = WideSeparatorLocale()) locales.push_back(*wide);
  return locales;
}

TEST(ProcessLocale, WordsMatchWithoutRegardToCaseInEveryLocale) {
  for (const TLocale& locale : Locales()) {
    SCOPED_TRACE(locale.Name);
    ScopedLocale scope(locale.Name, locale.Folder);
    ASSERT_TRUE(scope.Set());

    // Latin, Greek, Cyrillic, and a letter beyond the 16-bit range (Deseret).
    EXPECT_EQ(
        LowerWordText(
            "CAF\xC3\x89 \xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91 \xD0\x96\xD0\x98\xD0\x92 \xF0\x90\x90\x80"),
        "caf\xC3\xA9 \xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1 \xD0\xB6\xD0\xB8\xD0\xB2 \xF0\x90\x90\xA8");
    // A byte that is not UTF-8 stays as it is.
    EXPECT_EQ(LowerWordText("A\xC9Z"), "a\xC9z");

    TSettings settings(false);
    settings.SetExcludeFileNameWords("CAF\xC3\x89|\xD0\xB6\xD0\xB8\xD0\xB2\xD0\xBE\xD0\xB9");
    EXPECT_TRUE(settings.MatchesExcludeFileNameWords("/m/Caf\xC3\xA9 del Mar.mp3"));
    EXPECT_TRUE(settings.MatchesExcludeFolderWords("/m/\xD0\x96\xD0\x98\xD0\x92\xD0\x9E\xD0\x99/"));

    TFilter filter;
    filter.FiltDoNotMarkFileNames = true;
    filter.SetFiltExcludeFileNameWords("\xC3\xA9t\xC3\xA9*");
    EXPECT_TRUE(filter.MatchesFileNameWords("/m/\xC3\x89T\xC3\x89 85.mp3"));

    EXPECT_TRUE(
        StartsWithText("/M\xC3\x9AS\xC3\x8D"
                       "CA/Rock/",
                       "/m\xC3\xBAs\xC3\xAD"
                       "ca/"));
    EXPECT_EQ(CompareTextNoCase("\xC3\x89"
                                "clair",
                                "\xC3\xA9"
                                "clair"),
              0);
  }
}

// Scores go into project files and the processor's speed into the log, each with a point.
TEST(ProcessLocale, NumbersAreWrittenAndReadWithAPoint) {
  const auto wide = WideSeparatorLocale();
  if (!wide) GTEST_SKIP() << "localedef could not build a locale (is the package \"locales\" installed?)";
  ScopedLocale scope(wide->Name, wide->Folder);
  ASSERT_TRUE(scope.Set());

  EXPECT_EQ(FloatToStrSep(0.875, '.'), "0.875");
  EXPECT_EQ(FloatToStrSep(-1234.5, ','), "-1234,5");
  EXPECT_EQ(FloatToStrSep(1.5e20, '.'), "1.5E20");
  EXPECT_EQ(FloatToStrSep(2.5e-7, '.'), "2.5E-7");

  std::string name;
  int mhz = 0;
  ParseCpuInfo("model name\t: Test CPU\ncpu MHz\t\t: 2399.700\n", name, mhz);
  EXPECT_EQ(mhz, 2400);
}

}  // namespace
