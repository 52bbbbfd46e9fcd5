// The [Alarms] section read from a real settings file as an administrator
// writes it: good values taken, any other one refused with one line that
// names it and the default used in its place, under any locale.

#include "alarms/AlarmSettings.h"

#include "platform/settings/IniSettingsStore.h"
#include "tests/support/LocaleScope.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestNames.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using alarms::AlarmSettings;

AlarmSettings settingsOf(double level, int seconds, double minHours, std::string command = "",
                         std::string url = "")
{
    // Filled by position, so the arguments must stay in the order in which AlarmSettings declares
    // its fields.
    return {level, seconds, minHours, std::move(command), std::move(url)};
}

// The refusal texts in the table repeat these defaults as -60, 30 and 24, so a changed default
// means changing those lines too.
const AlarmSettings kDefaults;

struct SettingsCase {
    const char* name;
    // The section's lines as the file holds them; IniFormat's escapes (\n,
    // \xHH) stand for the bytes a hand-edited or damaged file may hold.
    std::string section;
    // The complete settings, so a case also shows that a refused key leaves the others as they
    // should be.
    AlarmSettings expected;
    // One line for each refused key, in the order expected; empty when everything in the section
    // is taken.
    std::vector<std::string> refusals;
    // Null leaves the process's locale as it is.
    const char* locale = nullptr;
};

const std::vector<SettingsCase>& cases()
{
    // The range cases sit on both sides of each limit: 86400 seconds is taken and 86401 refused,
    // -144 dBFS is taken and -144.5 refused. A doubled backslash puts an escape into the file,
    // while a plain \n ends the line there. Each control character then shows as one question
    // mark, so the escape and zero bytes in the Url give "?[2J?". Key names are matched by case:
    // "level" is refused while "Level" beside it is taken.
    static const std::vector<SettingsCase> table = {
        {"no section gives every default", "", kDefaults, {}},
        {"good values are taken, text trimmed",
         "Level=-45.5\nSeconds=120\nMinHours=0.5\nCommand=  /usr/local/bin/veldoran-alarm-mail  \n"
         "Url = https://monitor.example.org/veldoran\n",
         settingsOf(-45.5, 120, 0.5, "/usr/local/bin/veldoran-alarm-mail", "https://monitor.example.org/veldoran"),
         {}},
        {"the ends of each range are taken", "Level=-144\nSeconds=86400\nMinHours=100000\n",
         settingsOf(-144, 86400, 100000), {}},
        {"zero level and zero hours are taken", "Level=0\nSeconds=1\nMinHours=0\n", settingsOf(0, 1, 0), {}},
        {"an empty command and url are none", "Command=\nUrl=\n", kDefaults, {}},
        {"garbage gives the defaults",
         "Level=abc\nSeconds=abc\nMinHours=lots\n",
         kDefaults,
         {"[Alarms] Level=abc is not a number of dBFS from -144 to 0: -60 used",
          "[Alarms] Seconds=abc is not a whole number from 1 to 86400: 30 used",
          "[Alarms] MinHours=lots is not a number of hours from 0 (off) to 100000: 24 used"}},
        {"a number with more after it is refused", "Level=-50dB\nSeconds=30s\n", kDefaults,
         {"[Alarms] Level=-50dB is not a number of dBFS from -144 to 0: -60 used",
          "[Alarms] Seconds=30s is not a whole number from 1 to 86400: 30 used"}},
        {"out of range gives the defaults",
         "Level=3\nSeconds=86401\nMinHours=-1\n",
         kDefaults,
         {"[Alarms] Level=3 is not a number of dBFS from -144 to 0: -60 used",
          "[Alarms] Seconds=86401 is not a whole number from 1 to 86400: 30 used",
          "[Alarms] MinHours=-1 is not a number of hours from 0 (off) to 100000: 24 used"}},
        {"below the ranges and not whole gives the defaults",
         "Level=-144.5\nSeconds=30.5\nMinHours=100000.1\n",
         kDefaults,
         {"[Alarms] Level=-144.5 is not a number of dBFS from -144 to 0: -60 used",
          "[Alarms] Seconds=30.5 is not a whole number from 1 to 86400: 30 used",
          "[Alarms] MinHours=100000.1 is not a number of hours from 0 (off) to 100000: 24 used"}},
        {"no number and empty numbers give the defaults",
         "Level=nan\nSeconds=\nMinHours=inf\n",
         kDefaults,
         {"[Alarms] Level=nan is not a number of dBFS from -144 to 0: -60 used",
          "[Alarms] Seconds= is not a whole number from 1 to 86400: 30 used",
          "[Alarms] MinHours=inf is not a number of hours from 0 (off) to 100000: 24 used"}},
        {"control characters give no command and no webhook",
         "Command=/usr/local/bin/alarm\\nrm -rf /\nUrl=http://monitor\\x1B[2J\\x00\n",
         kDefaults,
         {"[Alarms] Command=/usr/local/bin/alarm?rm -rf / holds a control character: no command used",
          "[Alarms] Url=http://monitor?[2J? holds a control character: no webhook used"}},
        {"a control character in a number is shown as one", "Seconds=30\\r\n", kDefaults,
         {"[Alarms] Seconds=30? is not a whole number from 1 to 86400: 30 used"}},
        {"a key of another name is not read", "Levle=-50\nlevel=-50\nLevel=-50\n", settingsOf(-50, 30, 24),
         {"[Alarms] Levle=-50 is not read: the section's keys are Level, Seconds, MinHours, Command, Url",
          "[Alarms] level=-50 is not read: the section's keys are Level, Seconds, MinHours, Command, Url"}},
        {"a decimal point is read under a decimal-comma locale", "Level=-45.5\nMinHours=1.5\n",
         settingsOf(-45.5, 30, 1.5), {}, "de_DE"},
        {"a decimal comma is refused under a decimal-comma locale", "Level=-45,5\nMinHours=1,5\n", kDefaults,
         {"[Alarms] Level=-45,5 is not a number of dBFS from -144 to 0: -60 used",
          "[Alarms] MinHours=1,5 is not a number of hours from 0 (off) to 100000: 24 used"},
         "de_DE"},
    };
    return table;
}

// The C library's numeric locale as well as Qt's, where the machine has it:
// a conversion that followed the locale would read "-45.5" as -45.
class NumericLocale {
public:
    // A null name only asks for the current locale. The answer is copied into a string because a
    // later setlocale call may overwrite the one it points to.
    explicit NumericLocale(const char* name) : previous_(std::setlocale(LC_NUMERIC, nullptr))
    {
        // Stops at the first name the machine knows, for example de_DE.UTF-8 before de_DE. If it
        // knows neither, the locale stays unchanged and the case still runs, but without a decimal
        // comma in the C library.
        for (const std::string& candidate : {std::string(name) + ".UTF-8", std::string(name)})
            if (std::setlocale(LC_NUMERIC, candidate.c_str()))
                break;
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    ~NumericLocale() { std::setlocale(LC_NUMERIC, previous_.c_str()); }
    // A copy would restore the locale a second time, perhaps after another scope had changed it.
    NumericLocale(const NumericLocale&) = delete;
    NumericLocale& operator=(const NumericLocale&) = delete;

private:
    std::string previous_;
};

// A case shows as its name in a failure and in ctest's list.
void PrintTo(const SettingsCase& c, std::ostream* out)
{
    *out << c.name;
}

class AlarmsSection : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(AlarmsSection, readsTheFileAsWrittenAndSaysWhatItRefused)
{
    const SettingsCase& c = GetParam();
    testsupport::TempFolder folder("alarm-settings");
    const std::string path = folder / "Veldoran.ini";
    {
        // Binary mode writes the line ends as the table gives them on any platform. The inner
        // block closes the file, so all of it is on disk before the store opens it.
        std::ofstream file(path, std::ios::binary);
        // Another section stands first, so the case without [Alarms] still has a file with
        // content, and MaxTime must not be reported as an unread alarm key.
        file << "[Limits]\nMaxTime=60\n";
        if (!c.section.empty())
            file << "[Alarms]\n" << c.section;
    }
    // Declared out here so that the locale lasts until the test ends; inside the if it would be
    // restored before the file is read.
    std::optional<LocaleScope> locale;
    std::optional<NumericLocale> numeric;
    if (c.locale) {
        locale.emplace(c.locale);
        numeric.emplace(c.locale);
    }

    settings::IniSettingsStore store(path);
    std::vector<std::string> refusals;
    // This call also fills refusals, so it must come before the check of them below.
    EXPECT_EQ(alarms::readAlarmSettings(store, refusals), c.expected);
    EXPECT_EQ(refusals, c.refusals);
}

// The name function gives each case its words instead of a bare index, so the names in the table
// must differ from one another.
INSTANTIATE_TEST_SUITE_P(, AlarmsSection, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return testsupport::testNameOf(info.param.name); });

} // namespace
