// The duration edit: reading and writing durations (tables, a round trip over a range of minutes, a process whose
// locale writes decimal commas), posts that keep the minutes exactly, posts that are no duration, and its page check.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/rtl/SysUtils.h"
#include "tests/controls/KVControlsTestSupport.h"

namespace korvella::test {
namespace {

// Every expected number below is worked from these: a day is 8 × 60 = 480 minutes and a week 5 ×
// 480 = 2400, so "1.5d" is 720 and "0.5W" is 1200.
constexpr int kHoursPerDay = 8;
constexpr int kDaysPerWeek = 5;

TEST(KVCompTimeEditTest, ReadsDurations) {
  // Units are read in either case, and a fraction is rounded to the nearest minute: "1.01h" is
  // 60.6, read as 61, and "1:7.5" is 67.5, read as 68. A comma decimal, a second point, a decimal
  // before a colon and a result beyond int (9999999 weeks are about 2.4e10 minutes) read as
  // nothing, while "-2h" reads as -120.
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"2h", 120},      {"2H", 120},      {"1:30", 90},     {"1:30h", 90},    {"1.5h", 90},     {"1.5d", 720},
      {"2w", 4800},     {"0.5W", 1200},   {"45", 45},       {"45m", 45},      {"45M", 45},      {"2:10", 130},
      {"1:05", 65},     {"1.50d", 720},   {" 2h ", 120},    {"1:7.5", 68},    {"0.7h", 42},     {"1.01h", 61},     {"2.3d", 1104},
      {"0.1d", 48},     {"1e1m", 10},     {"-2h", -120},    {"", std::nullopt}, {"  ", std::nullopt},
      {"abc", std::nullopt},  {"2x", std::nullopt},   {"h", std::nullopt},    {"1,5h", std::nullopt},
      {"1.5.5h", std::nullopt}, {"1:xx", std::nullopt}, {"x:30", std::nullopt}, {"1.5:30", std::nullopt},
      {"$10h", std::nullopt},   {"inf", std::nullopt},  {"nan", std::nullopt},  {"99999999999", std::nullopt},
      {"9999999w", std::nullopt},
  };
  for (const auto& [text, minutes] : cases)
    EXPECT_EQ(ParseDuration(text, kHoursPerDay, kDaysPerWeek), minutes) << '"' << text << '"';
}

TEST(KVCompTimeEditTest, WritesDurations) {
  // With dfAuto the size picks the unit. 0 is a bare "0", under an hour is minutes with "m", under
  // a day is h:mm, then days and weeks with two decimals, so 500 is 500 / 480 = 1.0417, written
  // "1.04d". The other formats force their unit whatever the size: 30 minutes in dfHours is
  // "0:30".
  const std::tuple<int, TKVTimeDisplayFormat, const char*> cases[] = {
      {0, dfAuto, "0"},         {0, dfWeeks, "0"},        {45, dfAuto, "45m"},     {59, dfAuto, "59m"},
      {60, dfAuto, "1:00"},     {65, dfAuto, "1:05"},     {130, dfAuto, "2:10"},   {479, dfAuto, "7:59"},
      {480, dfAuto, "1.00d"},   {720, dfAuto, "1.50d"},   {500, dfAuto, "1.04d"},  {2400, dfAuto, "1.00w"},
      {4800, dfAuto, "2.00w"},  {130, dfMinutes, "130m"}, {30, dfHours, "0:30"},   {240, dfDays, "0.50d"},
      {1200, dfWeeks, "0.50w"},
  };
  for (const auto& [minutes, format, text] : cases)
    EXPECT_EQ(FormatDuration(minutes, format, kHoursPerDay, kDaysPerWeek), text) << minutes << " " << format;
}

// Minutes and hours read back exactly; days and weeks to within the two decimals they are written with.
void ExpectRoundTrips(int AFrom, int ATo) {
  for (int minutes = AFrom; minutes <= ATo; ++minutes) {
    const std::string text = FormatDuration(minutes, dfAuto, kHoursPerDay, kDaysPerWeek);
    const std::optional<int> read = ParseDuration(text, kHoursPerDay, kDaysPerWeek);
    ASSERT_TRUE(read) << text;
    // Two decimals lose at most half a hundredth of the unit. For days that is 0.005 × 480 = 2.4
    // minutes, allowed as 3, and for weeks 0.005 × 2400 = 12; below a day the text is exact.
    const int tolerance = minutes < kHoursPerDay * 60 ? 0 : minutes < kHoursPerDay * 60 * kDaysPerWeek ? 3 : 12;
    ASSERT_LE(std::abs(*read - minutes), tolerance) << minutes << " written " << text;
  }
}

// Up to 20000 minutes, a little over eight weeks, so every unit dfAuto picks is crossed.
TEST(KVCompTimeEditTest, WrittenDurationsReadBack) { ExpectRoundTrips(0, 20000); }

TEST(KVCompTimeEditTest, APostOfWhatTheEditShowedKeepsTheMinutesExactly) {
  TControlsPage p;
  auto* time = p.Add<TKVTimeEdit>("Time1");
  IKVInputControl* input = InputInterface(time);
  for (int minutes = 0; minutes <= 20000; minutes += 7) {
    time->SetMinutes(minutes);
    input->SetValue(time->getText());
    ASSERT_EQ(time->GetMinutes(), minutes) << time->getText();
  }
  time->SetMinutes(500);
  EXPECT_EQ(time->getText(), "1.04d");
  input->SetValue("1.04d");
  // Read on its own, "1.04d" is 1.04 × 480 = 499.2, read as 499; the edit keeps 500 because the
  // post is the very text it showed.
  EXPECT_EQ(time->GetMinutes(), 500) << "not the 499 that 1.04 days stand for";
  // Any other text is read afresh and kept as typed rather than rewritten as "1.50d".
  input->SetValue("1.5d");
  EXPECT_EQ(time->GetMinutes(), 720);
  EXPECT_EQ(time->getText(), "1.5d") << "the text stays as typed";
}

TEST(KVCompTimeEditTest, APostThatIsNoDurationKeepsTheMinutesAndIsReported) {
  TControlsPage p;
  auto* time = p.Add<TKVTimeEdit>("Time1");
  time->SetFriendlyName("Estimate");
  time->SetMinutes(90);
  IKVInputControl* input = InputInterface(time);
  // The negative posts are refused here even though ParseDuration itself reads "-2h" as -120.
  for (const char* posted : {"soon", "", "1,5h", "99999999999", "-1", "-1h", "-1:30", "-2d"}) {
    try {
      input->SetValue(posted);
      ADD_FAILURE() << "no failure for \"" << posted << '"';
    } catch (const EKVException& E) {
      EXPECT_EQ(E.Message, "The value of Estimate is in an incorrect format.\r\nPlease correct the value.");
    }
    EXPECT_EQ(time->GetMinutes(), 90) << posted;
    EXPECT_EQ(time->getText(), posted) << "the page shows what was typed, to be corrected";
  }
  input->SetValue("2h");
  EXPECT_EQ(time->GetMinutes(), 120);

  // A read-only edit drops the post without throwing, so this call needs no try.
  time->SetReadOnly(true);
  input->SetValue("5h");
  EXPECT_EQ(time->GetMinutes(), 120) << "read-only";
}

TEST(KVCompTimeEditTest, SettingsShowTheMinutesAnew) {
  TControlsPage p;
  auto* time = p.Add<TKVTimeEdit>("Time1");
  EXPECT_EQ(time->getText(), "0");
  time->SetMinutes(600);
  // 600 / 480 = 1.25 days; with 10-hour days the same 600 minutes are exactly one day, and with
  // one-day weeks exactly one week.
  EXPECT_EQ(time->getText(), "1.25d");
  time->SetHoursPerDay(10);
  EXPECT_EQ(time->getText(), "1.00d");
  time->SetDisplayFormat(dfHours);
  EXPECT_EQ(time->getText(), "10:00");
  time->SetDaysPerWeek(1);
  time->SetDisplayFormat(dfAuto);
  EXPECT_EQ(time->getText(), "1.00w");
  // A setting of zero or below throws and leaves the earlier value in place.
  EXPECT_THROW(time->SetHoursPerDay(0), EKVException);
  EXPECT_THROW(time->SetDaysPerWeek(-1), EKVException);
  EXPECT_EQ(time->GetHoursPerDay(), 10);
}

TEST(KVCompTimeEditTest, ThePageChecksTheFormatWhileTheEditIsVisible) {
  TControlsPage p;
  auto* time = p.Add<TKVTimeEdit>("Time1");
  time->SetFriendlyName("Time \"1\"");
  time->SetMinutes(130);
  EXPECT_EQ(p.Html(time), R"(<input type="TEXT" name="TIME1" maxlength="2147483647" value="2:10">)");
  ASSERT_EQ(p.Page.ValidationConditions().Count(), 1);
  EXPECT_EQ(p.Page.ValidationConditions()[0], "!ValidateTimeEdit(\"TIME1\")");
  // The friendly name's quotes are escaped with backslashes, and the message's line break is
  // written as \n for the page script.
  EXPECT_EQ(p.Page.ValidationMessages()[0],
            "The value of Time \\\"1\\\" is in an incorrect format.\\nPlease correct the value.");
  // Rendering the hidden edit again adds no second condition, so the count stays at one.
  time->set_Visible(false);
  p.Html(time);
  EXPECT_EQ(p.Page.ValidationConditions().Count(), 1);
}

// Runs the body with the process's numbers written with decimal commas (a German locale generated for the test), and
// puts the locale back.
class TCommaLocale {
 public:
  // The locale is compiled with localedef into a folder named by the process id, and LOCPATH
  // points setlocale at it. Active stays false if either the compile or the switch fails.
  TCommaLocale() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("kvlocale" + IntToStr(getpid()));
    std::filesystem::create_directories(folder);
    const std::string command = "localedef -i de_DE -f UTF-8 " + (folder / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
    FGenerated = std::system(command.c_str()) == 0;
    FFolder = folder;
    setenv("LOCPATH", folder.c_str(), 1);
    // The current name is copied into a string because the pointer setlocale returns can be
    // overwritten by the next setlocale call.
    FOld = std::setlocale(LC_ALL, nullptr);
    FActive = FGenerated && std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  // Puts back the saved locale and drops LOCPATH before deleting the folder; a failure to delete
  // is ignored.
  ~TCommaLocale() {
    std::setlocale(LC_ALL, FOld.c_str());
    unsetenv("LOCPATH");
    std::error_code ignored;
    std::filesystem::remove_all(FFolder, ignored);
  }
  bool Active() const { return FActive; }

 private:
  std::filesystem::path FFolder;
  std::string FOld;
  bool FGenerated = false;
  bool FActive = false;
};

TEST(KVCompTimeEditTest, DecimalsUseAPointWhateverTheProcessLocale) {
  const TCommaLocale locale;
  ASSERT_TRUE(locale.Active()) << "localedef and the de_DE locale source (Debian package locales) are needed";
  char written[16];
  // snprintf shows that the C library now writes commas, so the checks below prove the duration
  // code does not follow the process locale.
  std::snprintf(written, sizeof written, "%.1f", 1.5);
  ASSERT_STREQ(written, "1,5") << "the locale writes decimal commas";

  EXPECT_EQ(FormatDuration(720, dfAuto, kHoursPerDay, kDaysPerWeek), "1.50d");
  EXPECT_EQ(FormatDuration(1200, dfWeeks, kHoursPerDay, kDaysPerWeek), "0.50w");
  EXPECT_EQ(ParseDuration("1.5h", kHoursPerDay, kDaysPerWeek), 90);
  EXPECT_EQ(ParseDuration("1,5h", kHoursPerDay, kDaysPerWeek), std::nullopt);
  ExpectRoundTrips(0, 5000);
  TControlsPage p;
  auto* time = p.Add<TKVTimeEdit>("Time1");
  time->SetMinutes(720);
  EXPECT_NE(p.Html(time).find("value=\"1.50d\""), std::string::npos);
}

}  // namespace
}  // namespace korvella::test
