// The settings file itself: where it lives, what it keeps, and that no crash, full disk or
// missing permission ever leaves it torn or loses what it held.
#include "platform/Platform.h"
#include "support/FrameFixture.h"
#include "support/SettingNames.h"
#include "support/SettingsFiles.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <wx/app.h>

namespace {

std::optional<int32_t> Read(const std::string& name) {
    int32_t value = 0;
    if (!platform::ReadIntSetting(name, value))
        return std::nullopt;
    return value;
}

// Runs body in a child process and returns its exit status (-1 when it did not exit normally).
int RunInChild(const std::function<int()>& body) {
    pid_t child = fork();
    if (child == 0)
        _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Without root's power over permissions, as an ordinary user has it.
void DropRootPrivileges() {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        _exit(99);
}

class SettingsStoreTest : public FrameFixture {
protected:
    std::string FilePath() const { return SettingsFilePath(scratch); }
    std::string Folder() const { return SettingsFolder(scratch); }

    // Hands the scratch folder to the unprivileged user, for the permission tests as root.
    void GiveScratchAwayIfRoot() {
        if (geteuid() != 0)
            return;
        for (const std::string& path : {scratch.ToStdString(), Folder(), FilePath()})
            ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0) << path;
    }
};

TEST_F(SettingsStoreTest, ValueTexts) {
    const std::pair<const char*, std::optional<int32_t>> cases[] = {
        {"5", 5},
        {"-7", -7},
        {"007", 7},
        {" 12 ", 12},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"1.5", std::nullopt},
        {"12abc", std::nullopt},
        {"0x10", std::nullopt},
        {"1 2", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"$PAUSEWELL_TEST_NUMBER", std::nullopt}, // no variables are expanded
    };
    setenv("PAUSEWELL_TEST_NUMBER", "5", 1);
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        WriteSettingsFile(scratch, std::string("Value=") + text + "\n");
        EXPECT_EQ(Read("Value"), expected);
    }
}

TEST_F(SettingsStoreTest, FileLocationAndModes) {
    std::string home = scratch.ToStdString() + "/home";
    const char* savedHome = std::getenv("HOME");
    std::string keptHome = savedHome != nullptr ? savedHome : "";
    setenv("HOME", home.c_str(), 1);
    std::string xdg = scratch.ToStdString() + "/xdg";

    struct Case {
        const char* description;
        std::optional<std::string> configHome;
        std::string expectedFile;
    };
    const Case cases[] = {
        {"absolute", xdg, xdg + "/pausewell/settings.ini"},
        {"unset", std::nullopt, home + "/.config/pausewell/settings.ini"},
        {"empty", std::string(), home + "/.config/pausewell/settings.ini"},
        {"relative", std::string("xdg"), home + "/.config/pausewell/settings.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        if (c.configHome)
            setenv("XDG_CONFIG_HOME", c.configHome->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        unlink(c.expectedFile.c_str());
        ASSERT_TRUE(platform::WriteIntSetting("WorkLength", 21));
        EXPECT_EQ(ReadFileBytes(c.expectedFile), "WorkLength=21\n");
        EXPECT_EQ(Read("WorkLength"), 21);
        struct stat info {};
        ASSERT_EQ(stat(c.expectedFile.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        std::string folder = c.expectedFile.substr(0, c.expectedFile.rfind('/'));
        ASSERT_EQ(stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    if (savedHome != nullptr)
        setenv("HOME", keptHome.c_str(), 1);
    else
        unsetenv("HOME");
    setenv("XDG_CONFIG_HOME", scratch.utf8_str(), 1);
}

TEST_F(SettingsStoreTest, LinesTheProgramDoesNotKnowAreKept) {
    WriteSettingsFile(scratch, "# written by hand\n"
                               "Colour=green\n"
                               "WorkLength=30\n"
                               "  odd line without equals  \n"
                               "Caf\xe9=1\n"
                               "\n"
                               "[Elsewhere]\n"
                               "BreakLength=3\n");
    {
        platform::SettingsWriteBatch batch;
        platform::WriteIntSetting("WorkLength", 31);
        platform::WriteIntSetting("BreakLength", 4);
    }
    EXPECT_EQ(ReadFileBytes(FilePath()), "# written by hand\n"
                                         "Colour=green\n"
                                         "WorkLength=31\n"
                                         "  odd line without equals  \n"
                                         "Caf\xe9=1\n"
                                         "BreakLength=4\n"
                                         "\n"
                                         "[Elsewhere]\n"
                                         "BreakLength=3\n");
}

TEST_F(SettingsStoreTest, ABatchWritesTheFileOnceWhenItEnds) {
    {
        platform::SettingsWriteBatch outer;
        for (const char* name : kSettingNames)
            EXPECT_TRUE(platform::WriteIntSetting(name, 3));
        {
            platform::SettingsWriteBatch inner;
            platform::WriteIntSetting("WorkLength", 4);
        }
        EXPECT_FALSE(FileExists(FilePath()));
        EXPECT_EQ(Read("WorkLength"), 4); // what the batch holds
    }
    EXPECT_EQ(FolderEntries(Folder()), std::vector<std::string>{"settings.ini"});
    for (const char* name : kSettingNames)
        EXPECT_EQ(Read(name), std::string(name) == "WorkLength" ? 4 : 3) << name;
}

TEST_F(SettingsStoreTest, EveryReadLooksAtTheFileUnlessInsideAReadBatch) {
    WriteSettingsFile(scratch, "WorkLength=30\n");
    EXPECT_EQ(Read("WorkLength"), 30);
    WriteSettingsFile(scratch, "WorkLength=31\n");
    EXPECT_EQ(Read("WorkLength"), 31);
    {
        platform::SettingsReadBatch once;
        EXPECT_EQ(Read("WorkLength"), 31);
        platform::WriteIntSetting("BreakLength", 8); // a write reads the file afresh
        EXPECT_EQ(Read("BreakLength"), 8);
        EXPECT_EQ(Read("WorkLength"), 31);
    }
    WriteSettingsFile(scratch, "WorkLength=32\n");
    EXPECT_EQ(Read("WorkLength"), 32);
}

TEST_F(SettingsStoreTest, DuplicateNamesReadTheLastAndASaveChangesThatOne) {
    WriteSettingsFile(scratch, "WorkLength=20\nBreakLength=5\nWorkLength=30\n");
    EXPECT_EQ(Read("WorkLength"), 30);
    platform::WriteIntSetting("WorkLength", 40);
    EXPECT_EQ(Read("WorkLength"), 40);
    EXPECT_EQ(Read("BreakLength"), 5);
}

// The toolkit's reader takes "!Name=value" for a value that no save may change, and beside an
// ordinary line of the same name it may read either one, depending on the other names in the
// file. Such lines are not ours: they are kept as they are and mean nothing.
TEST_F(SettingsStoreTest, LinesStartingWithAnExclamationMarkAreKeptAndMeanNothing) {
    const std::string foreign = "!WorkLength=20\nBreakLength=5\n \t!WorkLength=25\r\n";
    WriteSettingsFile(scratch, foreign);
    EXPECT_EQ(Read("WorkLength"), std::nullopt);
    EXPECT_TRUE(platform::WriteIntSetting("WorkLength", 40));
    EXPECT_EQ(Read("WorkLength"), 40);
    EXPECT_EQ(Read("BreakLength"), 5);
    EXPECT_EQ(ReadFileBytes(FilePath()),
              "!WorkLength=20\nBreakLength=5\nWorkLength=40\n \t!WorkLength=25\n");

    // Saving other names, which moves the names around inside the toolkit's reader, never
    // changes what an ordinary line reads.
    WriteSettingsFile(scratch, "WorkLength=20\n!WorkLength=30\n");
    for (const char* name : {"A", "BreakLength", "Z", "TimerX", "Aa"}) {
        EXPECT_TRUE(platform::WriteIntSetting(name, 1));
        EXPECT_EQ(Read("WorkLength"), 20) << name;
    }
}

// The mark that hides such lines from the reader never shows in the file, even on lines that
// already start with it.
TEST_F(SettingsStoreTest, LinesThatLookLikeTheHidingMarkComeBackAsTheyWere) {
    const std::string foreign = "#\x01!x\n#\x01#\x01y\n\n#\x01WorkLength=3\n#\x01\n";
    WriteSettingsFile(scratch, "A=1\n" + foreign);
    EXPECT_EQ(Read("WorkLength"), std::nullopt);
    EXPECT_TRUE(platform::WriteIntSetting("BreakLength", 6));
    EXPECT_EQ(ReadFileBytes(FilePath()), "A=1\nBreakLength=6\n" + foreign);
}

TEST_F(SettingsStoreTest, LongLinesAreHarmless) {
    std::string longLine(30 * 1000, 'x');
    WriteSettingsFile(scratch, longLine + "\nWorkLength=20\nNote=" + longLine + "\n");
    EXPECT_EQ(Read("WorkLength"), 20);
    EXPECT_EQ(Read("Note"), std::nullopt);
    platform::WriteIntSetting("BreakLength", 6);
    EXPECT_EQ(ReadFileBytes(FilePath()),
              longLine + "\nWorkLength=20\nNote=" + longLine + "\nBreakLength=6\n");
}

// The toolkit's reader asserts on a group header that comes again further down; in the program
// that would be a dialog asking whether to stop it (here: a failed test).
TEST_F(SettingsStoreTest, ARepeatedGroupHeaderIsReadAndKeptWithoutComplaint) {
    const std::string groups = "[Elsewhere]\nColour=green\n[Elsewhere]\nShade=dark\n";
    WriteSettingsFile(scratch, "WorkLength=20\n" + groups);
    EXPECT_EQ(Read("WorkLength"), 20);
    EXPECT_TRUE(platform::WriteIntSetting("BreakLength", 6));
    EXPECT_EQ(Read("BreakLength"), 6);
    EXPECT_EQ(Read("WorkLength"), 20);
    std::string bytes = ReadFileBytes(FilePath());
    EXPECT_EQ(bytes.rfind("WorkLength=20\nBreakLength=6\n", 0), 0u) << bytes;
    EXPECT_NE(bytes.find("Colour=green"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("Shade=dark"), std::string::npos) << bytes;
}

// A binary or oversized file holds nothing of ours: it reads as empty and a save replaces it.
TEST_F(SettingsStoreTest, AFileThatIsNoSettingsFileIsReplacedBySaving) {
    std::string huge;
    while (huge.size() <= 10 * 1024 * 1024)
        huge += "WorkLength=20\n";
    const std::pair<const char*, std::string> cases[] = {
        {"binary", std::string("WorkLength=20\n\0\x01\xff", 17)},
        {"10 MB", huge},
    };
    for (const auto& [description, bytes] : cases) {
        SCOPED_TRACE(description);
        WriteSettingsFile(scratch, bytes);
        EXPECT_EQ(Read("WorkLength"), std::nullopt);
        EXPECT_TRUE(platform::WriteIntSetting("BreakLength", 9));
        EXPECT_EQ(ReadFileBytes(FilePath()), "BreakLength=9\n");
    }
}

TEST_F(SettingsStoreTest, WithoutAFolderToWriteInNothingIsWritten) {
    std::ofstream(Folder()) << "not a folder"; // a file where the settings folder should be
    EXPECT_FALSE(platform::WriteIntSetting("WorkLength", 30));
    EXPECT_EQ(Read("WorkLength"), std::nullopt);
    EXPECT_EQ(ReadFileBytes(Folder()), "not a folder");
}

// "Apply" that cannot save says so with the system's reason, once the click is over; at the end
// of the program, where nobody is left to answer a box, the reason goes to the standard error.
TEST_F(SettingsStoreTest, ASaveThatFailsIsToldWithTheReason) {
    std::ofstream(Folder()) << "not a folder"; // a file where the settings folder should be
    TaviFrm& f = StartFrame();
    wxCommandEvent click;
    f.btnApplyClick(click);
    const std::string box = "MessageBox(Could not save the settings: Not a directory|Message)";
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), box), 0) << "no box inside the click";
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), box), 1);
    EXPECT_TRUE(f.isWorking) << "the new period starts all the same";

    const std::string errors = scratch.ToStdString() + "/stderr";
    fflush(stderr);
    const int savedError = dup(STDERR_FILENO);
    const int errorFile = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(errorFile, STDERR_FILENO);
    DestroyFrame();
    fflush(stderr);
    dup2(savedError, STDERR_FILENO);
    close(savedError);
    close(errorFile);
    EXPECT_EQ(ReadFileBytes(errors), "pausewell: Could not save the settings: Not a directory\n");
    EXPECT_EQ(ReadFileBytes(Folder()), "not a folder");
}

TEST_F(SettingsStoreTest, AReadOnlyFolderLosesNothing) {
    WriteSettingsFile(scratch, "# mine\nWorkLength=30\n");
    GiveScratchAwayIfRoot();
    ASSERT_EQ(chmod(Folder().c_str(), 0500), 0);
    int status = RunInChild([] {
        DropRootPrivileges();
        int32_t value = 0;
        bool read = platform::ReadIntSetting("WorkLength", value) && value == 30;
        bool wrote = platform::WriteIntSetting("WorkLength", 31);
        {
            platform::SettingsWriteBatch batch;
            platform::WriteIntSetting("BreakLength", 5);
        }
        return read && !wrote ? 0 : 1;
    });
    chmod(Folder().c_str(), 0700);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFileBytes(FilePath()), "# mine\nWorkLength=30\n");
    EXPECT_EQ(FolderEntries(Folder()), std::vector<std::string>{"settings.ini"});
}

TEST_F(SettingsStoreTest, AFileThatCannotBeReadGivesDefaultsAndIsNotOverwritten) {
    WriteSettingsFile(scratch, "WorkLength=30\n");
    GiveScratchAwayIfRoot();
    ASSERT_EQ(chmod(FilePath().c_str(), 0), 0);
    int status = RunInChild([] {
        DropRootPrivileges();
        int32_t value = 0;
        bool read = platform::ReadIntSetting("WorkLength", value);
        bool wrote = platform::WriteIntSetting("WorkLength", 31);
        return !read && !wrote ? 0 : 1;
    });
    chmod(FilePath().c_str(), 0600);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFileBytes(FilePath()), "WorkLength=30\n");
}

// A settings file kept elsewhere, with the user's other settings, and linked to.
TEST_F(SettingsStoreTest, ASaveThroughALinkReplacesWhatItLinksTo) {
    const std::string elsewhere = scratch.ToStdString() + "/dotfiles";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    mkdir(Folder().c_str(), 0700);
    const std::string target = elsewhere + "/pausewell.ini";
    struct Case {
        const char* name;
        std::string link;
        bool targetThere;
    };
    const Case cases[] = {
        {"to a file", target, true},
        {"to a file not there yet, relative", "../dotfiles/pausewell.ini", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(FilePath().c_str());
        unlink(target.c_str());
        if (c.targetThere)
            std::ofstream(target) << "# mine\nWorkLength=30\n";
        ASSERT_EQ(symlink(c.link.c_str(), FilePath().c_str()), 0);

        ASSERT_TRUE(platform::WriteIntSetting("WorkLength", 31));
        struct stat info {};
        ASSERT_EQ(lstat(FilePath().c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        EXPECT_EQ(ReadFileBytes(target),
                  c.targetThere ? "# mine\nWorkLength=31\n" : "WorkLength=31\n");
        EXPECT_EQ(FolderEntries(elsewhere), std::vector<std::string>{"pausewell.ini"});
        EXPECT_EQ(FolderEntries(Folder()), std::vector<std::string>{"settings.ini"});
    }
}

// A link into a folder that is not there cannot be followed: the settings are saved all the same.
TEST_F(SettingsStoreTest, ASaveThroughALinkIntoNoFolderReplacesTheLink) {
    mkdir(Folder().c_str(), 0700);
    ASSERT_EQ(symlink("../nowhere/pausewell.ini", FilePath().c_str()), 0);
    ASSERT_TRUE(platform::WriteIntSetting("WorkLength", 31));
    EXPECT_EQ(ReadFileBytes(FilePath()), "WorkLength=31\n");
}

// A full disk, as a file size limit makes it: the write of the new file fails part-way.
TEST_F(SettingsStoreTest, AFailedWriteLeavesThePreviousFile) {
    std::string previous = "# " + std::string(8000, 'k') + "\nWorkLength=30\n";
    WriteSettingsFile(scratch, previous);
    int status = RunInChild([] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        return platform::WriteIntSetting("WorkLength", 31) ? 1 : 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFileBytes(FilePath()), previous);
    EXPECT_EQ(FolderEntries(Folder()), std::vector<std::string>{"settings.ini"});
}

// A process killed at any moment of a save leaves the old file or the new one, whole: every
// save writes all values with one number, so a torn file would show mixed or missing values.
TEST_F(SettingsStoreTest, AKillDuringSavesLeavesAWholeFile) {
    std::string initial = "# keep this line\n";
    for (const char* name : kSettingNames)
        initial += std::string(name) + "=0\n";
    WriteSettingsFile(scratch, initial);

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delayMicroseconds(0, 15000);
    int32_t lastSeen = 0;
    for (int round = 0; round < 30; ++round) {
        // The child tells when its first save is done: the kill then comes during a later
        // one however long a save takes (far longer in a sanitizer build).
        int firstSaveDone[2];
        ASSERT_EQ(pipe(firstSaveDone), 0);
        pid_t child = fork();
        if (child == 0) {
            close(firstSaveDone[0]);
            int32_t generation = 0;
            platform::ReadIntSetting("WorkLength", generation);
            for (;;) {
                ++generation;
                {
                    platform::SettingsWriteBatch batch;
                    for (const char* name : kSettingNames)
                        platform::WriteIntSetting(name, generation);
                }
                if (firstSaveDone[1] >= 0) {
                    if (write(firstSaveDone[1], "1", 1) != 1)
                        _exit(1);
                    close(firstSaveDone[1]);
                    firstSaveDone[1] = -1;
                }
            }
        }
        close(firstSaveDone[1]);
        char done = 0;
        ssize_t got = read(firstSaveDone[0], &done, 1);
        close(firstSaveDone[0]);
        ASSERT_EQ(got, 1) << "the child ended before its first save";
        usleep(static_cast<useconds_t>(delayMicroseconds(random)));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);

        SCOPED_TRACE("round " + std::to_string(round));
        std::string bytes = ReadFileBytes(FilePath());
        ASSERT_EQ(bytes.rfind("# keep this line\n", 0), 0u) << bytes;
        std::optional<int32_t> generation = Read("WorkLength");
        ASSERT_TRUE(generation.has_value()) << bytes;
        for (const char* name : kSettingNames)
            ASSERT_EQ(Read(name), generation) << name << "\n" << bytes;
        ASSERT_GT(*generation, lastSeen) << "the first save of the round is there";
        lastSeen = *generation;
    }
}

} // namespace
