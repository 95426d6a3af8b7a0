/*
 * Tests checkSettingsFile, which reads a settings file, writes a verdict to one stream and the
 * problems it finds to another, and returns a status. The fixture writes the test's text into a
 * temporary folder and hands the check two temporary files as its streams. It then reads both back
 * into `out` and `err`, so each test compares whole texts. Cases cover a clean file, a file with
 * problems of many kinds, a device or spool of the wrong kind, and a file that cannot be opened.
 */
#include "server/settings_check.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "config/report_message.h"
#include "util/testing/temp_dir.h"

namespace {

class SettingsCheckTest : public ::testing::Test {
  protected:
    // Runs the check on `text` as the settings file; its two outputs land in
    // `out` and `err`.
    int check(const std::string& text) {
        writeFileText(path, text);
        return checkPath(path);
    }
    int checkPath(const std::string& file) {
        // Files from std::tmpfile are removed when closed, and contents closes each one, so a call
        // leaves no files behind.
        FILE* outFile = std::tmpfile();
        FILE* errFile = std::tmpfile();
        const int status = checkSettingsFile(file, outFile, errFile);
        out = contents(outFile);
        err = contents(errFile);
        return status;
    }
    static std::string contents(FILE* file) {
        std::string text;
        // The check wrote through the stream, leaving its position at the end, so the stream must
        // be moved back to the start before anything can be read.
        std::rewind(file);
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
        std::fclose(file);
        return text;
    }
    std::string good(const std::string& more = "") const {
        // The device is /dev/null, which exists and is a character device, and the spool lies
        // inside the temporary folder but is not created, so every part of this file passes the
        // check; `more` lands at the end of the gsmDevice group.
        return "[gsmDevice]\ndeviceFile = /dev/null\n" + more + "[directories]\nspool = " + spool +
               "\n";
    }

    TempDir dir;
    std::string path = dir.at("smsconf.ini");
    std::string spool = dir.at("spool");
    std::string out;
    std::string err;
};

TEST_F(SettingsCheckTest, AGoodFileIsSaidSoAndNothingIsCreated) {
    EXPECT_EQ(check(good()), 0);
    EXPECT_EQ(out, path + ": no problems found\n");
    EXPECT_EQ(err, "");
    // The check only inspects the spool and never makes it; creating it next shows that an
    // existing folder passes too.
    EXPECT_FALSE(pathExists(spool));
    ASSERT_EQ(mkdir(spool.c_str(), 0700), 0);
    EXPECT_EQ(check(good()), 0);
}

TEST_F(SettingsCheckTest, EveryProblemIsListedWithItsFileAndLine) {
    const std::string device = dir.at("no-such-tty");
    const std::string deepSpool = dir.at("missing/spool");
    SetReportSink([](const char*) {});  // the library's syntax message
    EXPECT_EQ(check("[gsmDevice]\ndeviceFile = " + device +
                    "\ndevice = /dev/ttyUSB0\nbaudRate = 14400\n[directories]\nspool = " +
                    deepSpool + "\n[hooks]\nsent =\n[messages]\ncharset = utf-8\nbad line\n"),
              1);
    SetReportSink(nullptr);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err,
              path + ", line 11: syntax error: the rest of the file is not read, so the daemon "
                     "does not start with it\n" +
                  path +
                  ", line 4: Setting baudRate in group gsmDevice must be a rate this system "
                  "offers (9600, 19200, 38400, 57600, 115200, 230400, 460800, 500000, 576000, "
                  "921600), not \"14400\".\n" +
                  path + ", line 8: [hooks] sent is empty: no hook runs for that event\n" + path +
                  ", line 3: unknown key device in group gsmDevice is ignored; did you mean "
                  "deviceFile?\n" +
                  path + ": deviceFile " + device + ": No such file or directory\n" + path +
                  ": spool " + deepSpool + " cannot be made: its parent folder " +
                  dir.at("missing") + " does not exist\n" + path + ": 6 problems found\n");
}

TEST_F(SettingsCheckTest, ADeviceOrSpoolTheDaemonCouldNotUseIsAProblem) {
    const std::string plainFile = dir.at("plain");
    writeFileText(plainFile, "x");
    struct Case {
        std::string device;
        std::string spoolDir;
        std::string problem;
    };
    // Each case gets exactly one thing wrong: a plain file given as the device, then a plain file
    // given as the spool with /dev/null as a valid device.
    const Case cases[] = {
        {plainFile, spool, "deviceFile " + plainFile + " is not a character device (a serial line)"},
        {"/dev/null", plainFile, "spool " + plainFile + " is not a folder"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check("[gsmDevice]\ndeviceFile = " + c.device + "\n[directories]\nspool = " +
                        c.spoolDir + "\n"),
                  1);
        // With one problem the summary uses the singular "problem".
        EXPECT_EQ(err, path + ": " + c.problem + "\n" + path + ": 1 problem found\n");
    }
}

TEST_F(SettingsCheckTest, AFileThatCannotBeReadIsAProblemAndNoDefaultIsTried) {
    // checkPath skips writing, so the named file never exists; no default file is read in its
    // place, and the open failure is the only problem.
    EXPECT_EQ(checkPath(dir.at("missing.ini")), 1);
    EXPECT_EQ(err, dir.at("missing.ini") + ": cannot be read: No such file or directory\n" +
                       dir.at("missing.ini") + ": 1 problem found\n");
}

}  // namespace
