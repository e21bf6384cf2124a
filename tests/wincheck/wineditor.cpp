// wineditor: a small Windows host that opens the plug-in's editor in a window
// of its own and checks it through the binary interface and real window
// messages. Run under wine with a display (scripts/check-windows.sh). Prints
// one PASS or FAIL line per check; exit status 1 when a check failed, 2 when
// the library cannot be loaded, 3 when the plug-in crashed.
//
//   wineditor.exe [--dll PATH] [--shot FILE] [--hold MS] [--cycles N] [--fs-answers]
//
// --shot FILE  write the opened panel, read back from the window, as a
//              24-bit BMP file (and the panel with the effect menu open as
//              FILE.menu.bmp)
// --hold MS    keep the first panel on screen this long (for a screenshot
//              taken from outside), printing "HOLD" when it starts
// --cycles N   open/close cycles of the leak check (default 100)
// --fs-answers the fs.dll beside the plug-in is the selector's test build:
//              check Save Patch through it
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/vst/VstAbi.h"
#include "tests/wincheck/CheckReport.h"

using namespace wincheck;

namespace {

// Parameter changes the plug-in reported as automation: the last index and value.
int automateCalls = 0;
int lastAutomatedIndex = -1;
float lastAutomatedValue = 0.f;

vst::intptr VST_CALL host(vst::Effect*, vst::int32 opcode, vst::int32 index, vst::intptr, void* ptr, float opt) {
    switch (opcode) {
        case vst::audioMasterVersion: return vst::kVstVersion;
        case vst::audioMasterAutomate:
            ++automateCalls;
            lastAutomatedIndex = index;
            lastAutomatedValue = opt;
            return 0;
        case vst::audioMasterWantMidi: return 1;
        case vst::audioMasterGetSampleRate: return 44100;
        case vst::audioMasterGetBlockSize: return 512;
        case vst::audioMasterGetVendorString:
            if (ptr) std::strcpy(static_cast<char*>(ptr), "wineditor");
            return 1;
        default: return 0;
    }
}

vst::intptr call(vst::Effect* e, vst::int32 op, vst::int32 index = 0, vst::intptr value = 0, void* ptr = nullptr,
                 float opt = 0.f) {
    return e->dispatcher(e, op, index, value, ptr, opt);
}

// Lets the windows handle their messages for about ms milliseconds, sending
// effEditIdle every 20 ms as hosts do.
void pump(vst::Effect* e, int ms, bool idle = true) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(ms);
    do {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        if (idle && e) call(e, vst::effEditIdle);
        Sleep(20);
    } while (static_cast<LONG>(GetTickCount() - end) < 0);
}

LRESULT CALLBACK hostWindowProc(HWND h, UINT msg, WPARAM w, LPARAM l) { return DefWindowProcA(h, msg, w, l); }

HWND makeHostWindow() {
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc;
        ZeroMemory(&wc, sizeof wc);
        wc.lpfnWndProc = hostWindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "WinEditorHost";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        RegisterClassA(&wc);
        registered = true;
    }
    // At the screen's origin, so that a screenshot of the display shows the panel there.
    HWND w = CreateWindowExA(0, "WinEditorHost", "Ivorel editor check", WS_POPUP | WS_VISIBLE, 0, 0, 532, 544, nullptr,
                             nullptr, GetModuleHandleA(nullptr), nullptr);
    ShowWindow(w, SW_SHOW);
    UpdateWindow(w);
    return w;
}

int childCount(HWND parent) {
    int n = 0;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++n;
    return n;
}

// The header of a 32-bit top-down RGB bitmap of width x height.
BITMAPINFO topDownRgb32(int width, int height) {
    BITMAPINFO bi;
    ZeroMemory(&bi, sizeof bi);
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    return bi;
}

// The panel as the window shows it, 0x00RRGGBB top-down.
std::vector<uint32_t> capture(HWND w, int width, int height) {
    std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * height, 0);
    HDC wdc = GetDC(w);
    HDC mem = CreateCompatibleDC(wdc);
    BITMAPINFO bi = topDownRgb32(width, height);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib && bits) {
        HGDIOBJ old = SelectObject(mem, dib);
        BitBlt(mem, 0, 0, width, height, wdc, 0, 0, SRCCOPY);
        GdiFlush();
        const auto* p = static_cast<const uint32_t*>(bits);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = p[i] & 0xffffffu;
        SelectObject(mem, old);
        DeleteObject(dib);
    }
    DeleteDC(mem);
    ReleaseDC(w, wdc);
    return pixels;
}

bool writeBmp(const std::string& path, const std::vector<uint32_t>& px, int w, int h) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const unsigned row = (static_cast<unsigned>(w) * 3 + 3) & ~3u;
    BITMAPFILEHEADER fh;
    BITMAPINFOHEADER ih;
    ZeroMemory(&fh, sizeof fh);
    ZeroMemory(&ih, sizeof ih);
    fh.bfType = 0x4d42;
    fh.bfOffBits = sizeof fh + sizeof ih;
    fh.bfSize = fh.bfOffBits + row * h;
    ih.biSize = sizeof ih;
    ih.biWidth = w;
    ih.biHeight = h;
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    std::fwrite(&fh, sizeof fh, 1, f);
    std::fwrite(&ih, sizeof ih, 1, f);
    std::vector<unsigned char> line(row, 0);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t v = px[static_cast<std::size_t>(y) * w + x];
            line[3 * x] = v & 0xff;
            line[3 * x + 1] = (v >> 8) & 0xff;
            line[3 * x + 2] = (v >> 16) & 0xff;
        }
        std::fwrite(line.data(), 1, row, f);
    }
    return std::fclose(f) == 0;
}

// Pixels of a bitmap resource of the plug-in, 0x00RRGGBB top-down.
std::vector<uint32_t> resourcePixels(HMODULE dll, int id, int& w, int& h) {
    std::vector<uint32_t> out;
    HBITMAP b = static_cast<HBITMAP>(LoadImageA(dll, MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!b) return out;
    BITMAP info;
    GetObjectA(b, sizeof info, &info);
    w = info.bmWidth;
    h = info.bmHeight;
    BITMAPINFO bi = topDownRgb32(w, h);
    out.assign(static_cast<std::size_t>(w) * h, 0);
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, b, 0, h, out.data(), &bi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    DeleteObject(b);
    for (uint32_t& v : out) v &= 0xffffffu;
    return out;
}

// Sends a mouse message to the panel window at panel coordinates.
void mouse(HWND w, UINT msg, int x, int y, WPARAM keys) { SendMessageA(w, msg, keys, MAKELPARAM(x, y)); }

// Live GDI objects of the process. GetGuiResources where it answers; wine
// answers 0, so then the entries in use of the process's GDI handle table
// (the PEB's GdiSharedHandleTable) are counted. The table's layout is found
// by trying the known entry layouts against objects created for the purpose,
// and accepted only when creating ten brushes adds exactly ten entries.
struct HandleTableLayout {
    std::size_t entrySize, uniqueOffset, typeOffset;
};
const HandleTableLayout kLayouts[] = {{24, 12, 14}, {16, 8, 10}};
const HandleTableLayout* gLayout = nullptr;

const unsigned char* handleTable() {
    // The process environment block, as the system reports it; its
    // GdiSharedHandleTable pointer is at 0x94 in a 32-bit process and at
    // 0xf8 in a 64-bit one.
    PROCESS_BASIC_INFORMATION info;
    ZeroMemory(&info, sizeof info);
    if (NtQueryInformationProcess(GetCurrentProcess(), ProcessBasicInformation, &info, sizeof info, nullptr) != 0)
        return nullptr;
    const auto* peb = reinterpret_cast<const unsigned char*>(info.PebBaseAddress);
    constexpr std::size_t kTableOffset = sizeof(void*) == 8 ? 0xf8 : 0x94;
    return peb ? *reinterpret_cast<const unsigned char* const*>(peb + kTableOffset) : nullptr;
}

long countTable(const HandleTableLayout& l) {
    const unsigned char* t = handleTable();
    if (!t) return -1;
    long n = 0;
    for (std::size_t i = 0; i < 0x10000; ++i) n += t[i * l.entrySize + l.typeOffset] != 0;
    return n;
}

bool layoutMatches(const HandleTableLayout& l) {
    const unsigned char* t = handleTable();
    if (!t) return false;
    HBRUSH brushes[10];
    const long before = countTable(l);
    bool unique = true;
    for (HBRUSH& b : brushes) {
        b = CreateSolidBrush(RGB(1, 2, 3));
        const uintptr_t h = reinterpret_cast<uintptr_t>(b);
        USHORT u;
        std::memcpy(&u, t + (h & 0xffff) * l.entrySize + l.uniqueOffset, sizeof u);
        unique = unique && u == ((h >> 16) & 0xffff);
    }
    const long during = countTable(l);
    for (HBRUSH b : brushes) DeleteObject(b);
    const long after = countTable(l);
    return unique && during == before + 10 && after == before;
}

long gdiObjects() {
    if (const DWORD n = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)) return static_cast<long>(n);
    if (!gLayout)
        for (const HandleTableLayout& l : kLayouts)
            if (layoutMatches(l)) {
                gLayout = &l;
                break;
            }
    return gLayout ? countTable(*gLayout) : -1;
}

BOOL CALLBACK countChild(HWND, LPARAM p) {
    ++*reinterpret_cast<long*>(p);
    return TRUE;
}

BOOL CALLBACK countTopLevel(HWND w, LPARAM p) {
    ++*reinterpret_cast<long*>(p);
    EnumChildWindows(w, countChild, p);
    return TRUE;
}

// User objects where GetGuiResources answers, else the thread's windows.
long userObjects() {
    if (const DWORD n = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS)) return static_cast<long>(n);
    long n = 0;
    EnumThreadWindows(GetCurrentThreadId(), countTopLevel, reinterpret_cast<LPARAM>(&n));
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    SetUnhandledExceptionFilter(crashFilter);
    std::string dll, shot;
    int hold = 0, cycles = 100;
    bool fsAnswers = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--dll" && i + 1 < argc)
            dll = argv[++i];
        else if (a == "--shot" && i + 1 < argc)
            shot = argv[++i];
        else if (a == "--hold" && i + 1 < argc)
            hold = std::atoi(argv[++i]);
        else if (a == "--cycles" && i + 1 < argc)
            cycles = std::atoi(argv[++i]);
        else if (a == "--fs-answers")
            fsAnswers = true;
    }
    if (dll.empty()) dll = "Ivorel.dll";
    HMODULE lib = LoadLibraryA(dll.c_str());
    if (!lib) {
        std::printf("FAIL load %s: error %lu\n", dll.c_str(), GetLastError());
        return 2;
    }
    auto entry = reinterpret_cast<vst::Effect*(VST_CALL*)(vst::HostCallback)>(
        reinterpret_cast<void*>(GetProcAddress(lib, "VSTPluginMain")));
    vst::Effect* e = entry ? entry(host) : nullptr;
    check(e != nullptr, "plug-in created");
    if (!e) return 1;
    call(e, vst::effOpen);
    call(e, vst::effSetSampleRate, 0, 0, nullptr, 44100.f);
    call(e, vst::effSetBlockSize, 0, 512);
    check((e->flags & vst::kFlagHasEditor) != 0, "has-editor flag", fmt("flags 0x%lx", (unsigned long)e->flags));

    // The rectangle is known before any window exists.
    vst::Rect16* rect = nullptr;
    const bool gotRect = call(e, vst::effEditGetRect, 0, 0, &rect) == 1;
    check(gotRect && rect && rect->right - rect->left == 532 && rect->bottom - rect->top == 544,
          "editor rectangle before open",
          rect ? fmt("%d x %d", rect->right - rect->left, rect->bottom - rect->top) : "none");

    // Hosts that get it wrong: close and idle without a window, null and destroyed parents.
    call(e, vst::effEditClose);
    call(e, vst::effEditIdle);
    check(call(e, vst::effEditOpen, 0, 0, nullptr) == 0, "null parent refused");
    HWND gone = makeHostWindow();
    DestroyWindow(gone);
    check(call(e, vst::effEditOpen, 0, 0, gone) == 0, "destroyed parent refused");
    call(e, vst::effEditIdle);
    call(e, vst::effEditClose);

    HWND parent = makeHostWindow();
    check(call(e, vst::effEditOpen, 0, 0, parent) == 1, "editor opens in the host window");
    pump(e, 400);
    HWND panel = GetWindow(parent, GW_CHILD);
    RECT pr{0, 0, 0, 0};
    if (panel) GetClientRect(panel, &pr);
    check(panel && pr.right == 532 && pr.bottom == 544, "panel is a 532 x 544 child window",
          fmt("%ld x %ld", pr.right, pr.bottom));
    if (!panel) return 1;

    // The window shows the artwork: where no control sits, the background
    // bitmap's own pixels; the attack knob shows a frame of the knob strip.
    const std::vector<uint32_t> shown = capture(panel, 532, 544);
    int bw = 0, bh = 0, kw = 0, kh = 0;
    const std::vector<uint32_t> back = resourcePixels(lib, 271, bw, bh);
    const std::vector<uint32_t> knob = resourcePixels(lib, 272, kw, kh);
    check(bw == 532 && bh == 544 && kw == 18 && kh == 1890, "bitmap resources 271 and 272",
          fmt("%d x %d, %d x %d", bw, bh, kw, kh));
    if (bw == 532 && bh == 544) {
        int same = 0, total = 0, distinct = 0;
        std::vector<uint32_t> seen;
        for (int y = 0; y < 544; ++y)
            for (int x = 0; x < 532; ++x) {
                // The logo at the top left and the picture in the middle hold no control.
                const bool free = (y < 8) || (x < 110 && y < 60) || (x >= 140 && x < 390 && y >= 245 && y < 345);
                const uint32_t v = shown[y * 532 + x];
                if (free) {
                    ++total;
                    if (v == back[y * 532 + x]) ++same;
                }
                if (seen.size() < 64 && std::find(seen.begin(), seen.end(), v) == seen.end()) seen.push_back(v);
            }
        distinct = static_cast<int>(seen.size());
        check(total > 0 && same == total, "background pixels shown unchanged", fmt("%d of %d", same, total));
        check(distinct >= 32, "panel shows the artwork, not a blank window", fmt("%d+ colours", distinct));
    }
    if (kw == 18 && kh == 1890) {
        // Any of the 105 frames: the knob shows the current value's frame.
        int bestDiff = 1 << 30;
        for (int f = 0; f < 105; ++f) {
            int diff = 0;
            for (int y = 0; y < 18; ++y)
                for (int x = 0; x < 18; ++x)
                    if (shown[(397 + y) * 532 + 334 + x] != knob[(f * 18 + y) * 18 + x]) ++diff;
            bestDiff = std::min(bestDiff, diff);
        }
        check(bestDiff == 0, "attack knob shows a frame of the knob strip", fmt("%d pixels off", bestDiff));
    }
    if (!shot.empty()) check(writeBmp(shot, shown, 532, 544), "panel written", shot);
    if (hold > 0) {
        std::printf("HOLD\n");
        std::fflush(stdout);
        pump(e, hold);
    }

    // A knob drag (press, move up 40 pixels, release) reaches the host as automation.
    const float attackBefore = e->getParameter(e, 10);
    automateCalls = 0;
    mouse(panel, WM_LBUTTONDOWN, 343, 406, MK_LBUTTON);
    check(GetCapture() == panel, "panel captures the mouse during a drag");
    for (int step = 1; step <= 8; ++step) {
        mouse(panel, WM_MOUSEMOVE, 343, 406 - 5 * step, MK_LBUTTON);
        pump(e, 10);
    }
    {
        // While it is dragged the knob's value shows in a framed box above it
        // (drawn with GDI over the panel), and the knob itself is uncovered.
        pump(e, 100);
        const std::vector<uint32_t> dragged = capture(panel, 532, 544);
        int framePixels = 0, knobCovered = 0;
        for (int y = 360; y < 397; ++y)
            for (int x = 280; x < 410; ++x) framePixels += dragged[y * 532 + x] == 0xbebec8u;
        for (int y = 397; y < 415; ++y)
            for (int x = 334; x < 352; ++x) knobCovered += dragged[y * 532 + x] == 0xbebec8u;
        check(framePixels > 60 && knobCovered == 0, "a dragged knob shows its value in a box above it",
              fmt("%d frame pixels above, %d on the knob", framePixels, knobCovered));
        if (!shot.empty()) writeBmp(shot + ".readout.bmp", dragged, 532, 544);
    }
    mouse(panel, WM_LBUTTONUP, 343, 366, 0);
    pump(e, 100);
    const float attackAfter = e->getParameter(e, 10);
    check(automateCalls > 0 && lastAutomatedIndex == 10, "knob drag reaches the host's automate callback",
          fmt("%d calls, last index %d value %.3f", automateCalls, lastAutomatedIndex, lastAutomatedValue));
    check(attackAfter != attackBefore, "knob drag changes the attack", fmt("%.3f -> %.3f", attackBefore, attackAfter));
    check(GetCapture() != panel, "capture released after the drag");

    // The same through the system's input queue (the X server's pointer
    // under wine): a drag on the decay knob.
    {
        const float before = e->getParameter(e, 11);
        automateCalls = 0;
        SetForegroundWindow(parent);
        SetCursorPos(380, 406);
        pump(e, 50);
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        pump(e, 50);
        for (int step = 1; step <= 8; ++step) {
            SetCursorPos(380, 406 - 5 * step);
            pump(e, 20);
        }
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
        pump(e, 100);
        const float after = e->getParameter(e, 11);
        check(automateCalls > 0 && lastAutomatedIndex == 11 && after != before,
              "a real mouse drag on the decay knob reaches the host",
              fmt("%d calls, %.3f -> %.3f", automateCalls, before, after));
    }

    // The step button right of the program menu selects the next program.
    const vst::intptr programBefore = call(e, vst::effGetProgram);
    mouse(panel, WM_LBUTTONDOWN, 415, 85, MK_LBUTTON);
    pump(e, 50);
    mouse(panel, WM_LBUTTONUP, 415, 85, 0);
    pump(e, 300);
    const vst::intptr programAfter = call(e, vst::effGetProgram);
    check(programAfter == programBefore + 1, "step button selects the next program",
          fmt("%ld -> %ld", static_cast<long>(programBefore), static_cast<long>(programAfter)));

    // The effect menu: a click opens the list over the panel, three steps
    // down and Return pick the entry three further on.
    const float effectBefore = e->getParameter(e, 27);
    const std::vector<uint32_t> beforeMenu = capture(panel, 532, 544);
    mouse(panel, WM_LBUTTONDOWN, 100, 528, MK_LBUTTON);
    mouse(panel, WM_LBUTTONUP, 100, 528, 0);
    pump(e, 100);
    const std::vector<uint32_t> menuShown = capture(panel, 532, 544);
    int changed = 0;
    for (int y = 200; y < 500; ++y)
        for (int x = 100; x < 400; ++x) changed += menuShown[y * 532 + x] != beforeMenu[y * 532 + x];
    check(changed > 1000, "effect menu opens its list over the panel", fmt("%d pixels changed", changed));
    if (!shot.empty()) writeBmp(shot + ".menu.bmp", menuShown, 532, 544);
    for (WPARAM key : {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}) {
        SendMessageA(panel, WM_KEYDOWN, key, 1);
        pump(e, 20);
    }
    pump(e, 300);
    const float effectAfter = e->getParameter(e, 27);
    check(effectAfter == effectBefore + 3.f, "keyboard picks an effect three entries down",
          fmt("%.0f -> %.0f", effectBefore, effectAfter));

    // The name field: type, correct, Return, then the rename button.
    mouse(panel, WM_LBUTTONDOWN, 110, 85, MK_LBUTTON);
    mouse(panel, WM_LBUTTONUP, 110, 85, 0);
    pump(e, 50);
    for (const wchar_t* t = L"Caf\u00e9 42"; *t; ++t) SendMessageW(panel, WM_CHAR, *t, 1);
    SendMessageA(panel, WM_KEYDOWN, VK_BACK, 1);
    SendMessageW(panel, WM_CHAR, L'3', 1);
    SendMessageA(panel, WM_KEYDOWN, VK_RETURN, 1);
    pump(e, 50);
    mouse(panel, WM_LBUTTONDOWN, 193, 83, MK_LBUTTON);
    pump(e, 50);
    mouse(panel, WM_LBUTTONUP, 193, 83, 0);
    pump(e, 300);
    char name[64] = "";
    call(e, vst::effGetProgramName, 0, 0, name);
    check(std::strcmp(name, "Caf\xe9 43") == 0, "typed name renames the program (ANSI text)", name);

    // Save Patch through the file selector beside the plug-in. With the
    // selector's test build (--fs-answers) the chosen path comes from
    // IVOREL_FS_ANSWER: the patch file holds the renamed program.
    if (fsAnswers) {
        char temp[MAX_PATH] = "";
        GetTempPathA(sizeof temp, temp);
        const std::string patch = std::string(temp) + "wineditor patch.fxp";
        DeleteFileA(patch.c_str());
        SetEnvironmentVariableA("IVOREL_FS_ANSWER", patch.c_str());
        mouse(panel, WM_LBUTTONDOWN, 302, 17, MK_LBUTTON);
        pump(e, 50);
        mouse(panel, WM_LBUTTONUP, 302, 17, 0);
        pump(e, 400);
        SetEnvironmentVariableA("IVOREL_FS_ANSWER", nullptr);
        char head[24] = "";
        DWORD size = 0;
        if (FILE* f = std::fopen(patch.c_str(), "rb")) {
            size = static_cast<DWORD>(std::fread(head, 1, sizeof head, f));
            std::fseek(f, 0, SEEK_END);
            size = static_cast<DWORD>(std::ftell(f));
            std::fclose(f);
        }
        check(size == 204 && std::strncmp(head, "Caf\xe9 43", 24) == 0, "Save Patch writes the program through fs.dll",
              fmt("%s: %lu bytes", patch.c_str(), static_cast<unsigned long>(size)));
        DeleteFileA(patch.c_str());
    }

    // Opening twice keeps one panel.
    check(call(e, vst::effEditOpen, 0, 0, parent) == 1 && childCount(parent) == 1, "second open keeps one panel",
          fmt("%d child windows", childCount(parent)));
    call(e, vst::effEditClose);
    pump(e, 50);
    check(childCount(parent) == 0, "close removes the panel");
    call(e, vst::effEditIdle);
    call(e, vst::effEditClose);
    check(call(e, vst::effEditOpen, 0, 0, parent) == 1 && childCount(parent) == 1, "reopen shows the panel");
    pump(e, 200);
    panel = GetWindow(parent, GW_CHILD);
    if (panel) {
        const std::vector<uint32_t> again = capture(panel, 532, 544);
        int same = 0;
        for (std::size_t i = 0; i < again.size(); ++i) same += again[i] == back[i];
        check(same > 100000, "reopened panel shows the artwork", fmt("%d pixels of the background", same));
    }
    call(e, vst::effEditClose);
    pump(e, 50);

    // Open/close cycles leave no window and no GDI or user object behind.
    const long gdi0 = gdiObjects(), user0 = userObjects();
    for (int i = 0; i < cycles; ++i) {
        if (call(e, vst::effEditOpen, 0, 0, parent) != 1) {
            check(false, "open in cycle", fmt("%d", i));
            break;
        }
        pump(e, 0);
        call(e, vst::effEditClose);
    }
    pump(e, 50);
    const long gdi1 = gdiObjects(), user1 = userObjects();
    check(childCount(parent) == 0, "no window left after the cycles");
    check(gdi0 > 0 && gdi1 <= gdi0 && user1 <= user0, "GDI objects and windows before and after the cycles",
          fmt("%d cycles: GDI %ld -> %ld, windows %ld -> %ld", cycles, gdi0, gdi1, user0, user1));
    // One panel open: its objects are counted, so the count can see a leak.
    call(e, vst::effEditOpen, 0, 0, parent);
    pump(e, 50);
    const long gdiOpen = gdiObjects();
    call(e, vst::effEditClose);
    pump(e, 20);
    check(gdiOpen > gdi0 && gdiObjects() <= gdi0, "an open panel's GDI objects are counted and freed",
          fmt("%ld open, %ld closed", gdiOpen, gdiObjects()));

    // The host destroys its window while the editor is open, then closes it.
    HWND doomed = makeHostWindow();
    check(call(e, vst::effEditOpen, 0, 0, doomed) == 1, "open in a second host window");
    pump(e, 50);
    DestroyWindow(doomed);
    call(e, vst::effEditIdle);
    pump(e, 50);
    call(e, vst::effEditClose);
    call(e, vst::effEditIdle);
    check(call(e, vst::effEditOpen, 0, 0, parent) == 1, "opens again after its parent was destroyed");
    pump(e, 50);
    call(e, vst::effEditClose);

    DestroyWindow(parent);
    call(e, vst::effClose);
    FreeLibrary(lib);
    return finish();
}
