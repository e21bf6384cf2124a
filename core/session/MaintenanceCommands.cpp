// The maintenance commands reached through the Open Bank dialog, as members
// of the session.
#include <cmath>
#include <cstdio>

#include "core/session/Session.h"
#include "core/base/Paths.h"
#include "platform/settings/Settings.h"
#include "platform/shell/Shell.h"
#include "programs/Maintenance.h"
#include "programs/ProgramNames.h"

namespace ivorel {

namespace {
constexpr const char* kReportFile = "qxOccurences.txt";
}  // namespace

void Session::generateProgramName(int p) {
    if (p < 0 || p >= kNumPrograms) return;
    std::string setName;
    const float v = instrument_.value(p, kMultisample);
    // The set number selects a list entry when it truncates to 0..120.
    const int set = menuIndex(v, -1, MenuRounding::Truncate);
    if (set >= 0 && set < kNumSampleSets) setName = sampleSetShortName(instrument_.engine().sampleSetPath(set));
    instrument_.bank().setName(p, generateName(instrument_.bank().records(), p, setName));
}

void Session::checkWaveforms() { instrument_.bank().moveProgramsIntoSoundpackBlocks(processRandom()); }

void Session::countWaveforms(int n) {
    const std::string home = platform::userHomeFolder();
    if (home.empty()) return;
    const std::string report = occurrenceReport(instrument_.bank().records(), n);
    std::FILE* f = std::fopen(joinPath(home, kReportFile).c_str(), "w");
    if (!f) return;
    if (!report.empty()) std::fwrite(report.data(), 1, report.size(), f);
    std::fclose(f);
}

void Session::swapPrograms(int a, int b) { instrument_.bank().swapPrograms(a, b); }

}  // namespace ivorel
