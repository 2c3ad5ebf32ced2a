// The program as the operator starts it: where it cannot start it says why
// and exits with 2; without a Chinese font it warns and starts; SIGTERM and
// SIGINT close its window the normal way, and it exits with 0.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Generous: a loaded machine may start the program slowly.
constexpr auto kPatience = 60s;

// The sanitizers' settings of a sanitizer build, so a report in the program
// fails the test as it does in the suite's other tests.
std::vector<std::string> sanitizerSettings() {
    std::vector<std::string> settings;
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) {
            settings.push_back(std::string(name) + "=" + value);
        }
    }
    return settings;
}

// The built program, started with the environment given and nothing else but
// the sanitizers' settings; its stderr is collected, its stdout dropped.
class Program {
  public:
    explicit Program(std::vector<std::string> environment) {
        for (std::string& setting : sanitizerSettings()) {
            environment.push_back(std::move(setting));
        }
        int errPipe[2];
        EXPECT_EQ(::pipe2(errPipe, O_CLOEXEC), 0);
        errRead_ = errPipe[0];
        ::fcntl(errRead_, F_SETFL, O_NONBLOCK);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
        // The test's own runner may have the signals ignored; the program starts as from a shell.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGTERM);
        sigaddset(&defaults, SIGINT);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

        std::vector<char*> env;
        for (const std::string& entry : environment) {
            env.push_back(const_cast<char*>(entry.c_str()));
        }
        env.push_back(nullptr);
        char* argv[] = {const_cast<char*>(ORVELL_APP_EXECUTABLE), nullptr};
        EXPECT_EQ(
            ::posix_spawn(&pid_, ORVELL_APP_EXECUTABLE, &actions, &attributes, argv, env.data()),
            0);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(errPipe[1]);
    }

    ~Program() {
        if (!status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(errRead_);
    }

    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return pid_; }

    // The wait status once the program has ended within `limit`.
    std::optional<int> waitForExit(std::chrono::seconds limit = kPatience) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!status_ && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = status;
            } else {
                std::this_thread::sleep_for(10ms);
            }
        }
        return status_;
    }

    // Whether stderr shows `text` within `limit`; false at once when the program ended.
    bool waitForStderr(const std::string& text, std::chrono::seconds limit = kPatience) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (stderrText().find(text) == std::string::npos) {
            if (waitForExit(0s) || std::chrono::steady_clock::now() >= deadline) {
                return stderrText().find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    // Everything the program has written to stderr so far.
    const std::string& stderrText() {
        char chunk[512];
        ssize_t got = 0;
        while ((got = ::read(errRead_, chunk, sizeof chunk)) > 0) {
            stderr_.append(chunk, static_cast<std::size_t>(got));
        }
        return stderr_;
    }

    // True once the program handles SIGTERM and SIGINT itself, which it does
    // as soon as it is connected to its display.
    bool waitUntilItCatchesQuitSignals() {
        const unsigned long both = (1ul << (SIGTERM - 1)) | (1ul << (SIGINT - 1));
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline && !waitForExit(0s)) {
            if ((caughtSignals() & both) == both) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

  private:
    unsigned long caughtSignals() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigCgt:", 0) == 0) {
                return std::stoul(line.substr(7), nullptr, 16);
            }
        }
        return 0;
    }

    pid_t pid_ = -1;
    int errRead_ = -1;
    std::string stderr_;
    std::optional<int> status_;
};

// An offscreen display, and folders of the test's own for settings and runtime files.
class StartupTest : public ::testing::Test {
  protected:
    StartupTest() {
        char pattern[] = "/tmp/orvell-startup-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        std::ofstream(folder_ + "/no-fonts.conf") << "<?xml version=\"1.0\"?><fontconfig/>\n";
    }
    ~StartupTest() override { std::filesystem::remove_all(folder_); }

    std::vector<std::string> offscreen() const {
        return {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + folder_,
                "XDG_RUNTIME_DIR=" + folder_};
    }
    std::string noFontsConfig() const { return "FONTCONFIG_FILE=" + folder_ + "/no-fonts.conf"; }

    // Ends the running program with `signal` and expects a clean exit.
    static void expectCleanEndOn(Program& program, int signal) {
        ASSERT_TRUE(program.waitUntilItCatchesQuitSignals()) << program.stderrText();
        ::kill(program.pid(), signal);
        const std::optional<int> status = program.waitForExit();
        ASSERT_TRUE(status.has_value()) << "still running after the signal";
        EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 0) << program.stderrText();
    }

  private:
    std::string folder_;
};

TEST_F(StartupTest, WithoutADisplayItSaysSoAndExitsWithTwo) {
    struct Case {
        const char* name;
        std::vector<std::string> environment;
        const char* message;
    };
    const Case cases[] = {
        {"clean environment", {}, "OrvellModbusConfig: no display found (DISPLAY is not set)"},
        // No X server listens there: Qt's platform cannot start.
        {"display nobody serves",
         {"DISPLAY=:4729"},
         "OrvellModbusConfig: cannot open the display (DISPLAY=:4729)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program program(c.environment);
        const std::optional<int> status = program.waitForExit();
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 2);
        EXPECT_NE(program.stderrText().find(c.message), std::string::npos) << program.stderrText();
        EXPECT_NE(program.stderrText().find("run it on a desktop, or under xvfb-run"),
                  std::string::npos);
    }
}

TEST_F(StartupTest, QuitSignalsCloseTheWindowAndTheProgramEndsCleanly) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        Program program(offscreen());
        expectCleanEndOn(program, signal);
    }
}

TEST_F(StartupTest, WithoutAChineseFontItWarnsAndStartsAnyway) {
    std::vector<std::string> environment = offscreen();
    environment.push_back(noFontsConfig());
    Program program(environment);
    EXPECT_TRUE(program.waitForStderr("warning: no font with Chinese characters found"))
        << program.stderrText();
    EXPECT_FALSE(program.waitForExit(0s).has_value()) << "the program did not start";
    expectCleanEndOn(program, SIGTERM);
}

TEST_F(StartupTest, WithAChineseFontItDoesNotWarn) {
    Program program(offscreen());
    expectCleanEndOn(program, SIGTERM);
    EXPECT_EQ(program.stderrText().find("no font with Chinese characters"), std::string::npos);
}

}  // namespace
