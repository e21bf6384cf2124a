/*
 * Converts a session to plain data and back for the plug-in's save and restore. Sample sets travel
 * by name because their numbers can differ between installations: capture turns the current number
 * into a name, and applying looks that name up again. The restore path calls checkState first,
 * since applyState does not repeat its checks.
 */
#include "core/lv2/Lv2State.h"

#include "core/base/Curve.h"
#include "core/base/Parameters.h"
#include "core/session/Session.h"
#include "programs/BankIO.h"
#include "programs/ControllerMap.h"
#include "programs/ProgramNames.h"

namespace ivorel::lv2 {

std::string sampleSetName(const Session& session, int n) {
    if (n < 0 || n >= kNumSampleSets) return {};
    const std::string& path = session.instrument().engine().sampleSetPath(n);
    return path.empty() ? std::string() : sampleSetShortName(path);
}

int sampleSetNumber(const Session& session, const std::string& name) {
    // A set without a path also has an empty name, so an empty search would otherwise match it.
    if (name.empty()) return -1;
    for (int n = 0; n < kNumSampleSets; ++n)
        if (sampleSetName(session, n) == name) return n;
    return -1;
}

SavedState captureState(Session& session) {
    SavedState s;
    int32_t size = 0;
    const auto* bytes = static_cast<const uint8_t*>(session.chunk(false, size));
    // Copied at once, so the saved state owns its bytes.
    s.bank.emplace(bytes, bytes + size);
    s.program = session.currentProgram();
    s.learnMap = session.instrument().controllerMapBytes();
    const std::string name = sampleSetName(session, menuIndex(session.currentValue(kMultisample), -1));
    if (!name.empty()) s.sampleSet = name;
    return s;
}

std::string checkState(const SavedState& s) {
    if (s.bank && s.bank->size() != kBankBytes)
        return "the bank holds " + std::to_string(s.bank->size()) + " bytes, not " + std::to_string(kBankBytes);
    // Compared as 64 bits before applyState narrows it to int: 4294967296 is refused here instead
    // of wrapping to 0.
    if (s.program && (*s.program < 0 || *s.program >= kNumPrograms))
        return "program " + std::to_string(*s.program) + " is not one of 0..1023";
    if (s.learnMap && s.learnMap->size() != kMapFileBytes)
        return "the controller map holds " + std::to_string(s.learnMap->size()) + " bytes, not " +
               std::to_string(kMapFileBytes);
    if (s.sampleSet && (s.sampleSet->size() > 255 || s.sampleSet->find_first_of("/\\") != std::string::npos))
        return "the sample-set name is not a name";
    return {};
}

void applyState(Session& session, const SavedState& s) {
    if (s.bank) session.setChunk(s.bank->data(), static_cast<int32_t>(s.bank->size()), false);
    if (s.learnMap) session.instrument().setControllerMapBytes(s.learnMap->data(), s.learnMap->size());
    if (s.program) session.selectProgram(static_cast<int>(*s.program));
    if (s.sampleSet) {
        // The set by its name, wherever this installation numbers it.
        const int n = sampleSetNumber(session, *s.sampleSet);
        // If the bank holds set 3 but the name is number 5 here, 5 is stored and the program
        // selected again. An unknown name gives -1 and changes nothing.
        if (n >= 0 && n != menuIndex(session.currentValue(kMultisample), -1)) {
            session.storeCurrentValue(kMultisample, static_cast<float>(n));
            session.selectProgram(session.currentProgram());
        }
    }
}

}  // namespace ivorel::lv2
