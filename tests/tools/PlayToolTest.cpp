// ivorel-play against a real JACK server (jackd with its dummy back end, a
// private server name per test): a note played into midi_in comes out of
// out_1/out_2 at its pitch, the bank survives to the next run, and the
// program ends cleanly on SIGTERM, on the server's exit and without a server.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/tools/ToolRunner.h"

namespace {

const std::string kPlay = IVOREL_PLAY_PATH;
const std::string kProbe = IVOREL_PROBE_PATH;
const std::string kBin = IVOREL_BIN_DIR;
constexpr size_t kBankBytes = 208896;

bool haveJackd() { return toolrun::fileExists("/usr/bin/jackd"); }

// A child process running in the background, its output in files.
struct Child {
    pid_t pid = -1;
    std::string outPath, errPath;

    bool start(const std::vector<std::string>& args, const std::string& dir, const std::string& stem) {
        outPath = dir + "/" + stem + ".out";
        errPath = dir + "/" + stem + ".err";
        const bool ok = toolrun::spawnTool(args, outPath, errPath, pid);
        if (!ok) pid = -1;
        return ok;
    }
    // Waits up to seconds; -1 when still running (then killed), else the exit
    // code, or 128 + signal.
    int wait(double seconds) {
        if (pid < 0) return -1;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int status = 0;
        while (std::chrono::steady_clock::now() < end) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        pid = -1;
        return -1;
    }
    void signal(int sig) {
        if (pid > 0) kill(pid, sig);
    }
    std::string err() const { return toolrun::slurp(errPath); }
    std::string out() const { return toolrun::slurp(outPath); }
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Waits for a port of the server in a helper process, so that this process
// never holds a JACK client of its own; a helper that gives up early (a
// server still starting) is started again until the time is up.
bool waitForPort(const std::string& port, double seconds, const std::string& dir) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        const double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        Child watch;
        if (!watch.start({kProbe, "--wait", port, std::to_string(left)}, dir, "watch")) return false;
        if (watch.wait(left + 10) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

// Strongest frequency between lo and hi Hz (0.25 Hz steps) of one channel.
double peakFrequency(const toolrun::Audio& a, long from, long count, double lo, double hi) {
    double best = 0, bestF = 0;
    for (double f = lo; f <= hi; f += 0.25) {
        const double w = 2 * M_PI * f / a.rate;
        double re = 0, im = 0;
        for (long i = 0; i < count; ++i) {
            re += a.at(from + i, 0) * std::cos(w * i);
            im += a.at(from + i, 0) * std::sin(w * i);
        }
        const double m = re * re + im * im;
        if (m > best) best = m, bestF = f;
    }
    return bestF;
}

class PlayTool : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveJackd()) GTEST_SKIP() << "jackd is not installed";
        dir = toolrun::tempFolder("ivorel-play-test");
        ASSERT_FALSE(dir.empty());
        setenv("HOME", dir.c_str(), 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        setenv("IVOREL_INSTALL_PATH", kBin.c_str(), 1);
        // A server of our own, so parallel runs and a user's server never meet.
        // (Short: the server's socket path has a length limit.)
        static int count = 0;
        server = "ivorel-test-" + std::to_string(getpid()) + "-" + std::to_string(++count);
        setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
        state = dir + "/play.state";
    }
    void TearDown() override {
        jackd.signal(SIGTERM);
        jackd.wait(10);
        if (!dir.empty() && !HasFailure()) std::filesystem::remove_all(dir);  // kept for a look when a test fails
    }
    void startServer() {
        // 1024-frame periods keep a loaded machine free of xruns.
        ASSERT_TRUE(
            jackd.start({"/usr/bin/jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", "48000", "-p", "1024"},
                        dir, "jackd"));
        ASSERT_TRUE(waitForPort("system:playback_1", 20, dir)) << jackd.err();
    }
    void startPlayer(Child& player, std::vector<std::string> extra) {
        std::vector<std::string> args = {kPlay, "--no-editor", "--state", state};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(player.start(args, dir, "play"));
        ASSERT_TRUE(waitForPort("ivorel-play:out_2", 30, dir)) << player.err();
        // The ports exist before the client is active: wait for that too.
        for (int i = 0; i < 300 && player.err().find("running as JACK client") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_NE(player.err().find("running as JACK client"), std::string::npos) << player.err();
    }

    std::string dir, server, state;
    Child jackd;
};

}  // namespace

TEST_F(PlayTool, WithoutAServerSaysSoInOneLine) {
    const toolrun::Result r = toolrun::run({kPlay, "--no-editor", "--state", state}, dir);
    ASSERT_TRUE(r.exited);
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("no JACK server"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(toolrun::fileExists(state));
}

TEST_F(PlayTool, PlaysANoteAtItsPitchAndKeepsTheBankAcrossRuns) {
    startServer();
    // A bank that differs from the factory one, so the state shows where it came from.
    std::vector<uint8_t> bank;
    {
        std::ifstream f(kBin + "/IvorelSoundpack0.bnk", std::ios::binary);
        bank.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    ASSERT_EQ(bank.size(), kBankBytes / 4);
    bank.resize(kBankBytes, 0);
    std::memcpy(bank.data() + 204 * 700, "Held Over", 10);
    const std::string bankPath = dir + "/custom.bnk";
    {
        std::ofstream f(bankPath, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bank.data()), static_cast<std::streamsize>(bank.size()));
    }

    {
        Child player;
        startPlayer(player, {"--bank", bankPath, "--program", "50"});  // "Pure Sine"
        const std::string wav = dir + "/heard.wav";
        Child probe;
        ASSERT_TRUE(probe.start({kProbe, "ivorel-play", "2", wav, "69"}, dir, "probe"));
        ASSERT_EQ(probe.wait(40), 0) << probe.err() << player.err();
        toolrun::Audio a;
        ASSERT_TRUE(toolrun::readAudio(wav, a));
        ASSERT_EQ(a.rate, 48000);
        // One second from 0.5 s on: the attack is over, the note still held.
        const long from = 24000, count = 48000;
        double sum = 0;
        for (long i = from; i < from + count; ++i) sum += double(a.at(i, 0)) * a.at(i, 0);
        EXPECT_GT(std::sqrt(sum / count), 0.01) << "nothing heard";
        EXPECT_NEAR(peakFrequency(a, from, count, 300, 600), 440.0, 0.5);

        player.signal(SIGTERM);
        EXPECT_EQ(player.wait(60), 0) << player.err();
    }
    std::vector<uint8_t> saved;
    ASSERT_TRUE(toolrun::fileExists(state));
    {
        std::ifstream f(state, std::ios::binary);
        saved.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    ASSERT_EQ(saved.size(), kBankBytes);
    EXPECT_EQ(std::memcmp(saved.data() + 204 * 700, "Held Over", 10), 0);

    // The next run starts from the saved state without being told the bank,
    // on the program the first one was left on.
    std::remove(bankPath.c_str());
    Child again;
    startPlayer(again, {"--seconds", "0.5"});
    EXPECT_EQ(again.wait(60), 0) << again.err();
    EXPECT_NE(again.err().find("program 50 \"Pure Sine\""), std::string::npos) << again.err();
    std::ifstream f(state, std::ios::binary);
    std::vector<uint8_t> second((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(second, saved);
}

// Bytes of a bank's size that are no saved bank (no name ends within its
// field) are neither played nor written over at the end.
TEST_F(PlayTool, AStateFileThatIsNoSavedBankIsIgnoredAndKept) {
    startServer();
    std::string noise(kBankBytes, '\0');
    uint32_t x = 12345;
    for (char& c : noise) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(1 + (x >> 24) % 255);
    }
    {
        std::ofstream f(state, std::ios::binary);
        f << noise;
    }
    Child player;
    startPlayer(player, {"--seconds", "0.5"});
    EXPECT_EQ(player.wait(60), 0) << player.err();
    EXPECT_NE(player.err().find("ignoring " + state + ", which is not a bank this player saved"), std::string::npos)
        << player.err();
    EXPECT_EQ(toolrun::slurp(state), noise);
}

TEST_F(PlayTool, ConnectJoinsTheOutputsToTheSystemPlayback) {
    startServer();
    Child player;
    startPlayer(player, {"--connect"});
    for (const auto& [mine, system] : {std::pair<std::string, std::string>{"ivorel-play:out_1", "system:playback_1"},
                                       {"ivorel-play:out_2", "system:playback_2"}}) {
        Child check;
        ASSERT_TRUE(check.start({kProbe, "--connected", mine, system}, dir, "check"));
        EXPECT_EQ(check.wait(60), 0) << mine << " -> " << system << "\n" << player.err();
    }
    player.signal(SIGINT);
    EXPECT_EQ(player.wait(60), 0) << player.err();
    EXPECT_NE(player.err().find("connected to 2 playback port(s)"), std::string::npos) << player.err();
}

TEST_F(PlayTool, TheServerGoingAwayEndsItWithTheStateSaved) {
    startServer();
    Child player;
    startPlayer(player, {});
    jackd.signal(SIGTERM);
    EXPECT_GE(jackd.wait(60), 0);
    const int code = player.wait(60);
    EXPECT_EQ(code, 1) << player.err();
    EXPECT_NE(player.err().find("went away"), std::string::npos) << player.err();
    EXPECT_TRUE(toolrun::fileExists(state));
}
