/*
 * Checks that controller assignments outlive the plug-in object: cm.inf is read when a synth is
 * built and written when it is destroyed. The file is a row of 32-bit values in which the position
 * is the controller number and the value is the parameter, with -1 for none. The blocks of the
 * first test share one installation and build on each other's file, so their order matters. The
 * second test puts a script in place of the desktop opener and reads back which manual it was
 * given.
 */
#include "programs/ControllerMap.h"
// The controller map file across the plug-in object's life and the manual
// opener (learning itself: tests/core/instrument/LearnTest.cpp).
#include "tests/core/plugin/ProgramsFixture.h"
#include "tests/support/InstrumentProbe.h"

using namespace ivorel;
using namespace programs_test;
namespace fs = std::filesystem;

namespace {
void controlChange(IvorelSynth& s, int controller, int value) {
    testing_support::MidiList list({{0, 0xB3, controller, value}});
    s.processEvents(list.list);
}
// The division drops a trailing partial entry, and memcpy avoids reading integers through a byte
// pointer.
std::vector<int32_t> fileEntries(const std::string& path) {
    const std::vector<uint8_t> b = readBytes(path);
    std::vector<int32_t> out(b.size() / 4);
    std::memcpy(out.data(), b.data(), out.size() * 4);
    return out;
}
}  // namespace

TEST_F(ProgramsTest, ControllerMapFileIsReadAtStartAndWrittenAtTheEnd) {
    const std::string file = install.path("cm.inf");
    {  // No file: nothing assigned; the end writes all 45 entries.
        RecordingSynth& s = make();
        for (int c = 0; c < kMapEntries; ++c) EXPECT_EQ(s.instrument().mappedParameter(c), -1);
        InstrumentProbe::mapController(s.instrument(), 3, kVol);
        // Destroying the synth is what writes the file, so this has to come before the file is
        // read.
        synth.reset();
        std::vector<int32_t> expect(45, -1);
        expect[3] = kVol;
        EXPECT_EQ(fileEntries(file), expect);
        for (const auto& entry : fs::directory_iterator(install.root))  // no temporary file left
            EXPECT_EQ(entry.path().filename().string().find("cm.inf.new"), std::string::npos);
    }
    {  // Exact file is read back.
        RecordingSynth& s = make();
        EXPECT_EQ(s.instrument().mappedParameter(3), kVol);
        controlChange(s, 3, 127);
        EXPECT_EQ(s.getParameter(kVol), 1.f);
    }
    // The old synth must go before the next block prepares the file. make() builds the new object
    // before it releases the old one, whose end would write its own map over that file.
    synth.reset();
    {  // Short file: 2.5 entries.
        const int32_t two[3] = {kCutoff, kReso, 0x7fffffff};
        // Ten bytes hold two whole entries and half of a third. The half entry is dropped, so
        // controller 2 stays at -1.
        writeBytes(file, two, 10);
        RecordingSynth& s = make();
        EXPECT_EQ(s.instrument().mappedParameter(0), kCutoff);
        EXPECT_EQ(s.instrument().mappedParameter(1), kReso);
        EXPECT_EQ(s.instrument().mappedParameter(2), -1);
        EXPECT_EQ(s.instrument().mappedParameter(44), -1);
    }
    synth.reset();
    // The end writes the full map again, 45 * 4 = 180 bytes, whatever length was read.
    EXPECT_EQ(readBytes(file).size(), 180u);
    {  // Long file with wild values: 45 entries taken, bad ones drive nothing.
        std::vector<int32_t> many(1000, 1 << 30);
        many[9] = -123456;
        many[10] = kLearn;
        writeBytes(file, many.data(), many.size() * 4);
        RecordingSynth& s = make();
        // Values are kept as read, even those that name no parameter.
        EXPECT_EQ(s.instrument().mappedParameter(44), 1 << 30);
        const float learn = s.getParameter(kLearn);
        // Controllers 9, 10 and 11 hold a negative number, kLearn and 1 << 30. None of them may
        // move a parameter, not even kLearn, which does exist.
        for (int c : {9, 10, 11}) controlChange(s, c, 127);
        EXPECT_EQ(s.getParameter(kLearn), learn);
    }
    synth.reset();
    {  // An installation folder that cannot be written: nothing is written, nothing breaks.
        RecordingSynth& s = make();
        InstrumentProbe::mapController(s.instrument(), 0, kVol);
        // The path changes only after construction, so just the writing at the end meets the
        // missing folder.
        setenv("IVOREL_INSTALL_PATH", install.path("no/such/folder").c_str(), 1);
        synth.reset();
        setenv("IVOREL_INSTALL_PATH", install.root.c_str(), 1);
        EXPECT_FALSE(fs::exists(install.path("no")));
        EXPECT_EQ(readBytes(file).size(), 180u);
    }
}

TEST_F(ProgramsTest, ManualOpensWithTheDesktopOpener) {
    const std::string opener = install.path("opener.sh");
    // The script records its argument count and first argument beside itself, so the count would
    // expose a path split into several arguments.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > \"${0%/*}/opened.txt\"\n";
    fs::permissions(opener, fs::perms::owner_all);
    setenv("IVOREL_DOCUMENT_OPENER", opener.c_str(), 1);
    RecordingSynth& s = make();
    // The opener runs as a process of its own, so this polls for up to 500 * 10 ms = 5 s. An empty
    // file counts as not ready, since the shell creates it before printf fills it. Removing it
    // afterwards keeps the next wait from reading an old answer.
    auto waitForOpened = [&]() {
        const std::string done = install.path("opened.txt");
        for (int i = 0; i < 500 && (!fs::exists(done) || fs::file_size(done) == 0); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(done);
        std::string line;
        std::getline(in, line);
        fs::remove(done);
        return line;
    };
    install.writeText("manual.pdf", "%PDF-1.4");
    s.session().openManual();
    EXPECT_EQ(waitForOpened(), "1|" + install.path("manual.pdf"));
    // Without a PDF the HTML manual is opened.
    fs::remove(install.path("manual.pdf"));
    install.writeText("manual.html", "<html></html>");
    s.session().openManual();
    EXPECT_EQ(waitForOpened(), "1|" + install.path("manual.html"));
    unsetenv("IVOREL_DOCUMENT_OPENER");
}
