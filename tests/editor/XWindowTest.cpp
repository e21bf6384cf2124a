// End to end: the built plug-in library, loaded through its binary interface
// by a small host, opens its editor in a real X window on a private Xvfb
// server; synthetic mouse and keyboard input (XTest) drives the controls.
// Screenshots are kept beside the test binary. Skipped when Xvfb is missing.
#include "tests/editor/EditorFixture.h"
#include "tests/support/CiSkip.h"
// Xlib after the test headers: its macros (None, Bool, Status) clash with them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cairo.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// Passed on to posix_spawn, so the server inherits this process's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Tries the directories of PATH from left to right and returns the first path that access()
// reports as executable, or an empty string. Empty entries are skipped instead of meaning the
// current directory, and /usr/bin is appended so that it is searched even when PATH leaves it out.
std::string findProgram(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    dirs += ":/usr/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = dir + "/" + name;
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return "";
}

// A private X server; Xvfb picks a free display number itself (-displayfd),
// so tests running side by side never share a server.
class Xvfb {
public:
    // Returns true only after the server has reported its display number. On every failure name_
    // stays empty, and SetUp reads exactly that as "no server".
    bool start() {
        const std::string program = findProgram("Xvfb");
        if (program.empty()) return false;
        int fds[2];
        if (pipe(fds) != 0) return false;
        // argv points into these strings, so the vector must stay alive and unchanged until
        // posix_spawn has returned. The 3 after -displayfd has to match the descriptor that the
        // dup2 action below sets up.
        std::vector<std::string> args = {program,       "-displayfd", "3",   "-screen", "0",
                                         "1024x768x24", "-nolisten",  "tcp", "-noreset"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The close has to come before the dup2: if the pipe's read end happened to be descriptor
        // 3, closing it afterwards would shut the write end just placed there.
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        // The parent must drop its copy of the write end. Otherwise a server that dies early would
        // never show up as end of file, and the loop below would wait out its full 15 seconds.
        close(fds[1]);
        if (rc != 0) {
            // The pid is not meaningful after a failed spawn; -1 keeps stop() from signalling some
            // other process.
            pid_ = -1;
            close(fds[0]);
            return false;
        }
        // The server writes its display number once it accepts connections.
        std::string number;
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        while (Clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            // Waiting in steps of 100 ms brings the loop back to its deadline check while the
            // server stays silent.
            if (poll(&p, 1, 100) <= 0) continue;
            char c;
            // One byte at a time, up to the newline. End of file means that the server has gone
            // without finishing its line.
            if (read(fds[0], &c, 1) != 1) break;
            if (c == '\n') break;
            number += c;
        }
        close(fds[0]);
        // No digit arrived, but the process may still be running, so it is ended and reaped here.
        if (number.empty()) {
            stop();
            return false;
        }
        name_ = ":" + number;
        return true;
    }
    // The waitpid call keeps the ended server from staying behind as a zombie. Resetting pid_
    // turns a second call, such as the destructor's after a failed start(), into a no-op.
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    ~Xvfb() { stop(); }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

struct Automation {
    int index;
    float value;
};
// The host callback is a plain function with no object of its own, so its records go into a
// global. SetUp empties it before each plug-in is created.
std::vector<Automation> gAutomated;

// Records parameter changes in the order in which they arrive and answers 0 to requests it does
// not know.
vst::intptr VST_CALL hostCallback(vst::Effect*, vst::int32 opcode, vst::int32 index, vst::intptr, void*, float opt) {
    switch (opcode) {
        case vst::audioMasterVersion: return 2400;
        case vst::audioMasterAutomate: gAutomated.push_back({index, opt}); return 0;
        case vst::audioMasterWantMidi: return 1;
        default: return 0;
    }
}

// The plug-in library as a host sees it.
class LoadedPlugin {
public:
    // Each step runs only if the one before succeeded, so any failure leaves effect null, which
    // SetUp asserts on. RTLD_LOCAL keeps the library's symbols out of the global lookup scope; the
    // test binary uses ivorel classes of its own as well.
    LoadedPlugin() {
        handle_ = dlopen(IVOREL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) return;
        auto entry = reinterpret_cast<vst::EntryProc>(dlsym(handle_, "VSTPluginMain"));
        if (entry) effect = entry(&hostCallback);
        if (effect) call(vst::effOpen);
    }
    ~LoadedPlugin() {
        if (effect) call(vst::effClose);
        // The library stays loaded, as in most hosts; leak reports of sanitizer
        // builds can then still name its source lines.
    }
    // Dereferences effect without a check, so it may only be used once loading has succeeded.
    vst::intptr call(vst::int32 opcode, vst::int32 index = 0, vst::intptr value = 0, void* ptr = nullptr,
                     float opt = 0.f) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    float get(int index) { return effect->getParameter(effect, index); }
    std::string programName() {
        // Zero-filled, so a name shorter than the buffer ends in a null character whether or not
        // the plug-in writes one.
        char name[64] = {};
        call(vst::effGetProgramName, 0, 0, name);
        return name;
    }
    vst::Effect* effect = nullptr;

private:
    void* handle_ = nullptr;
};

// The X server is shared by the whole suite, while the display connection, the parent window and
// the plug-in are made anew for each test.
class XWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new Xvfb;
        // Has to be saved before the next line replaces it, or the teardown would restore the
        // private server's name. If the server does not start, DISPLAY keeps its old value.
        if (const char* d = std::getenv("DISPLAY")) savedDisplay = d;
        if (server->start()) setenv("DISPLAY", server->name().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
        // An empty saved value stands for "was not set", so the variable is removed again.
        if (!savedDisplay.empty())
            setenv("DISPLAY", savedDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

    void SetUp() override {
        if (server->name().empty()) IVOREL_SKIP_UNLESS_CI("Xvfb is not available");
        install.writeSineSet();
        gAutomated.clear();
        d = XOpenDisplay(server->name().c_str());
        ASSERT_NE(d, nullptr);
        int ev, err, major, minor;
        if (!XTestQueryExtension(d, &ev, &err, &major, &minor)) GTEST_SKIP() << "no XTest";
        parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 532, 544, 0, 0, 0);
        XMapWindow(d, parent);
        // The plug-in gets only the window's id, so the window must exist on the server and not
        // just in this connection's request buffer.
        XSync(d, False);
        plugin = std::make_unique<LoadedPlugin>();
        ASSERT_NE(plugin->effect, nullptr);
    }
    // GoogleTest calls this even when SetUp skipped or failed, hence the check of d. The plug-in
    // goes first, so that it closes while its parent window still exists.
    void TearDown() override {
        plugin.reset();
        if (d) {
            XDestroyWindow(d, parent);
            XCloseDisplay(d);
        }
    }

    // Lets the editor process its events for a while, as a host's idle timer would.
    void pump(int ms = 60) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        // The loop tests its condition at the end, so the editor gets at least one idle call
        // however short the time is.
        do {
            plugin->call(vst::effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (Clock::now() < end);
    }
    // Takes the first direct child of the parent window as the editor, or gives 0 if there is
    // none. The list belongs to Xlib and has to be freed.
    Window editorWindow() {
        Window root, up, *children = nullptr;
        unsigned n = 0;
        XQueryTree(d, parent, &root, &up, &children, &n);
        const Window w = n ? children[0] : 0;
        if (children) XFree(children);
        return w;
    }
    int childCount() {
        Window root, up, *children = nullptr;
        unsigned n = 0;
        XQueryTree(d, parent, &root, &up, &children, &n);
        if (children) XFree(children);
        return static_cast<int>(n);
    }
    // Takes coordinates relative to the parent window. XTest wants them relative to the root
    // window, so the server translates them: with the parent at (10, 10), the point (343, 406)
    // becomes (353, 416). The short pump lets the editor handle this motion before the next one
    // follows.
    void moveTo(int x, int y) {
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(d, parent, DefaultRootWindow(d), x, y, &rx, &ry, &child);
        XTestFakeMotionEvent(d, -1, rx, ry, 0);
        XSync(d, False);
        pump(20);
    }
    void button(bool down) {
        XTestFakeButtonEvent(d, 1, down, 0);
        XSync(d, False);
        pump(40);
    }
    void clickAt(int x, int y) {
        moveTo(x, y);
        button(true);
        button(false);
    }
    // XTest sends key codes, not characters, and no modifier is pressed here: a capital letter
    // would arrive as its small one.
    void pressKey(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(d, sym);
        XTestFakeKeyEvent(d, code, True, 0);
        XTestFakeKeyEvent(d, code, False, 0);
        XSync(d, False);
        pump(15);
    }
    void typeText(const std::string& text) {
        // Keysyms of Latin-1 characters equal their character codes, so the cast is enough for
        // letters and digits.
        for (char c : text) pressKey(c == ' ' ? XK_space : static_cast<KeySym>(c));
    }
    // The editor window's pixels (0xRRGGBB), also written as a PNG artefact.
    std::vector<uint32_t> screenshot(const std::string& name) {
        // Full size from the start: callers index the result directly, and without a window they
        // get an all-black picture instead of a short vector.
        std::vector<uint32_t> px(532 * 544, 0);
        const Window w = editorWindow();
        if (!w) return px;
        XImage* img = XGetImage(d, w, 0, 0, 532, 544, AllPlanes, ZPixmap);
        if (!img) return px;
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 532, 544);
        unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < 544; ++y)
            for (int x = 0; x < 532; ++x) {
                // Drops the byte above the 24 colour bits, which carries no colour and would upset
                // comparisons.
                const uint32_t p = static_cast<uint32_t>(XGetPixel(img, x, y)) & 0xffffffu;
                // The vector is packed, while cairo's rows are stride bytes apart. Pixel (2, 1)
                // goes to px[534] here and to byte stride + 8 in the surface.
                px[y * 532 + x] = p;
                *reinterpret_cast<uint32_t*>(data + y * stride + 4 * x) = p;
            }
        // The pixels were written behind cairo's back, so it has to be told before it reads them.
        cairo_surface_mark_dirty(s);
        std::filesystem::create_directories(IVOREL_EDITOR_ARTEFACTS);
        cairo_surface_write_to_png(s, (std::string(IVOREL_EDITOR_ARTEFACTS) + "/" + name).c_str());
        cairo_surface_destroy(s);
        XDestroyImage(img);
        return px;
    }
    // Counts differing pixels in a rectangle whose right and bottom edges are excluded: 334, 397,
    // 352, 415 covers 18 by 18, or 324 pixels.
    static int differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int x0, int y0, int x1,
                           int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += a[y * 532 + x] != b[y * 532 + x];
        return n;
    }
    // Looks through the whole test so far and compares exactly, so neither the order nor the
    // number of reports matters.
    bool automated(int index, float value) const {
        for (const Automation& a : gAutomated)
            if (a.index == index && a.value == value) return true;
        return false;
    }
    float lastAutomated(int index) const {
        // NaN equals nothing, so an expectation on a parameter that was never reported fails
        // instead of passing by chance.
        float v = NAN;
        for (const Automation& a : gAutomated)
            if (a.index == index) v = a.value;
        return v;
    }

    static Xvfb* server;
    static std::string savedDisplay;
    testing_support::TempInstall install;
    Display* d = nullptr;
    Window parent = 0;
    std::unique_ptr<LoadedPlugin> plugin;
};

Xvfb* XWindowTest::server = nullptr;
std::string XWindowTest::savedDisplay;

}  // namespace

// One long session in which each step builds on the state left by the earlier ones, so steps
// cannot be reordered freely. The first screenshot serves as the baseline for several later
// comparisons.
TEST_F(XWindowTest, EditorRunsInARealWindowWithMouseAndKeyboard) {
    vst::Rect16* rect = nullptr;
    // The plug-in stores a pointer to a rectangle of its own, which is why the address of the
    // pointer is passed.
    ASSERT_EQ(plugin->call(vst::effEditGetRect, 0, 0, &rect), 1);
    EXPECT_EQ(rect->right - rect->left, 532);
    EXPECT_EQ(rect->bottom - rect->top, 544);
    ASSERT_EQ(plugin->call(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
    pump(150);
    const Window w = editorWindow();
    ASSERT_NE(w, 0u);
    XWindowAttributes wa;
    XGetWindowAttributes(d, w, &wa);
    EXPECT_EQ(wa.width, 532);
    EXPECT_EQ(wa.height, 544);
    const std::vector<uint32_t> opened = screenshot("x11-open.png");

    // The window shows exactly what an off-screen frame renders for the same state.
    {
        // A second synth, built into the test binary and still in its initial state. The
        // comparison holds only because no control of the loaded plug-in has been touched yet.
        ivorel::IvorelSynth twin(&testing_support::testHost);
        auto* ed = static_cast<ivorel::IvorelEditor*>(twin.editorLink());
        ed->setOffscreen(true);
        ASSERT_TRUE(ed->open(nullptr));
        ed->idle();
        int diff = 0;
        for (int y = 0; y < 544; ++y)
            for (int x = 0; x < 532; ++x) diff += ed->getFrame()->pixel(x, y) != opened[y * 532 + x];
        EXPECT_EQ(diff, 0);
        ed->close();
    }

    // Group menu with the mouse: G2 selects program 64 (the patch menu shows entry 0).
    clickAt(471, 85);
    clickAt(470, 112);
    // Groups count from 0, so G2 is reported as 1.
    EXPECT_TRUE(automated(ivorel::kGroupSlct, 1.f));
    EXPECT_EQ(plugin->call(vst::effGetProgram), 64);

    // Drag the Attack knob 40 pixels up: +0.2.
    const float attack = plugin->get(ivorel::kAttack);
    moveTo(343, 406);
    button(true);
    // Eight steps of 5 pixels, so the editor sees a real drag and not one jump.
    for (int dy = 5; dy <= 40; dy += 5) moveTo(343, 406 - dy);
    button(false);
    EXPECT_NEAR(lastAutomated(ivorel::kAttack), std::min(1.f, attack + 0.2f), 1e-5);
    EXPECT_EQ(plugin->get(ivorel::kAttack), lastAutomated(ivorel::kAttack));

    // Decay with Shift held: 40 pixels up are a tenth as far, +0.02.
    const float decay = plugin->get(ivorel::kDecay);
    const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    XTestFakeKeyEvent(d, shift, True, 0);
    moveTo(380, 406);
    button(true);
    for (int dy = 5; dy <= 40; dy += 5) moveTo(380, 406 - dy);
    button(false);
    XTestFakeKeyEvent(d, shift, False, 0);
    XSync(d, False);
    EXPECT_NEAR(plugin->get(ivorel::kDecay), std::min(1.f, decay + 0.02f), 1e-5);
    // A double-click goes back to the program's value as it was loaded.
    moveTo(380, 406);
    // The drag ended 40 pixels higher, hence the move back to the knob. Two press and release
    // pairs of about 80 ms each, with no motion between them, make the double-click.
    button(true);
    button(false);
    button(true);
    button(false);
    EXPECT_EQ(plugin->get(ivorel::kDecay), decay);
    EXPECT_EQ(lastAutomated(ivorel::kDecay), decay);

    // A click at the top of the volume slider: full volume.
    clickAt(265, 404);
    EXPECT_EQ(lastAutomated(ivorel::kVol), 1.f);
    EXPECT_EQ(plugin->get(ivorel::kVol), 1.f);

    // Effect menu with the keyboard: three entries down, Return.
    const float effect = plugin->get(ivorel::kEffType);
    clickAt(100, 528);
    const std::vector<uint32_t> menuOpen = screenshot("x11-effect-menu.png");
    EXPECT_GT(differences(opened, menuOpen, 100, 200, 400, 500), 1000);  // the list covers the panel
    pressKey(XK_Down);
    pressKey(XK_Down);
    pressKey(XK_Down);
    pressKey(XK_Return);
    EXPECT_EQ(plugin->get(ivorel::kEffType), effect + 3.f);
    EXPECT_TRUE(automated(ivorel::kEffType, effect + 3.f));

    // Type a name into the field and rename the program with the arrow button.
    clickAt(110, 85);
    typeText("hello 42");
    // Removes the 2, so that the name becomes "hello 43" and shows that editing works as well as
    // typing.
    pressKey(XK_BackSpace);
    typeText("3");
    screenshot("x11-typing.png");
    pressKey(XK_Return);
    clickAt(193, 83);
    // One click on the button reports 1 and also 0.
    EXPECT_TRUE(automated(ivorel::kChangeName, 1.f));
    EXPECT_TRUE(automated(ivorel::kChangeName, 0.f));
    EXPECT_EQ(plugin->programName(), "hello 43");
    pump(60);
    const std::vector<uint32_t> edited = screenshot("x11-after-input.png");

    // Close and open again: a new window with the current values.
    plugin->call(vst::effEditClose);
    XSync(d, False);
    // The editor has to take its window away itself; the parent is still there to be asked.
    EXPECT_EQ(childCount(), 0);
    ASSERT_EQ(plugin->call(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
    pump(150);
    const std::vector<uint32_t> reopened = screenshot("x11-reopened.png");
    EXPECT_EQ(differences(edited, reopened, 334, 397, 352, 415), 0);  // Attack knob
    EXPECT_EQ(differences(edited, reopened, 262, 403, 269, 469), 0);  // Vol slider
    EXPECT_EQ(differences(edited, reopened, 41, 522, 177, 535), 0);   // effect menu
    EXPECT_EQ(differences(edited, reopened, 231, 79, 397, 92), 0);    // patch menu: the new name
    EXPECT_EQ(differences(edited, reopened, 0, 100, 532, 300), 0);
    // Shows that these pixels do follow the knob's value; without this, the match of edited and
    // reopened could mean nothing.
    EXPECT_NE(differences(opened, reopened, 334, 397, 352, 415), 0);

    // Many openings in a row, an unknown parent window, a close without an open.
    for (int i = 0; i < 15; ++i) {
        plugin->call(vst::effEditClose);
        ASSERT_EQ(plugin->call(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
        plugin->call(vst::effEditIdle);
    }
    plugin->call(vst::effEditClose);
    // The first close ends the last opening of the loop; this one finds no open editor.
    plugin->call(vst::effEditClose);
    // Xlib's default error handler ends the process on a bad window id, so the plug-in has to
    // refuse such a parent itself and return 0.
    EXPECT_EQ(plugin->call(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(0x3fffff1))), 0);
    EXPECT_EQ(plugin->call(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 1);
    pump(30);
    plugin->call(vst::effEditClose);
}

TEST_F(XWindowTest, WithoutADisplayTheEditorDoesNotOpenAndThePluginPlays) {
    // Copied into a string, because the pointer from getenv need not stay valid once the variable
    // is removed.
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    // An EXPECT and not an ASSERT, so that a failure still reaches the line that restores DISPLAY.
    EXPECT_EQ(plugin->call(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(parent)), 0);
    plugin->call(vst::effEditIdle);
    plugin->call(vst::effEditClose);
    setenv("DISPLAY", display.c_str(), 1);
    // The plug-in still renders and takes parameters.
    plugin->call(vst::effMainsChanged, 0, 1);
    std::vector<float> left(256, 1.f), right(256, 1.f);
    float* outs[2] = {left.data(), right.data()};
    // No input buffers are passed, so rendering has to manage without them.
    plugin->effect->processReplacing(plugin->effect, nullptr, outs, 256);
    plugin->effect->setParameter(plugin->effect, ivorel::kCutoff, 0.3f);
    EXPECT_EQ(plugin->get(ivorel::kCutoff), 0.3f);
}
