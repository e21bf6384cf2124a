// Placeholder definitions so the plug-in links while the program bank,
// files, chunks and learn are being written. Replaced by the real sources.
#include <cstring>

#include "core/IvorelSynth.h"

namespace ivorel {

void fillDefaultPrograms(ProgramRecord* programs) {
    for (int p = 0; p < kNumPrograms; ++p) {
        // Clears the name and every value first, so a default that is not zero has to be set after
        // this line. The record must stay plain data for memset to be valid.
        std::memset(&programs[p], 0, sizeof(ProgramRecord));
        float* v = programs[p].values;
        v[kSustain] = 1.f; v[kRelease] = 0.3f; v[kCutoff] = 1.f; v[kCoarse] = 0.5f; v[kFine] = 0.5f;
        v[kVol] = 0.5f; v[kVelo] = 0.5f;
    }
}
// Reports a size of 0 and leaves the caller's pointer as it was.
int32 IvorelSynth::getChunk(void** data, bool isPreset) { return 0; }
int32 IvorelSynth::setChunk(void* data, int32 byteSize, bool isPreset) { return 0; }
// The file operations report false without opening a file or changing a program.
bool IvorelSynth::openBank() { return false; }
bool IvorelSynth::saveBank() { return false; }
bool IvorelSynth::openPatch() { return false; }
bool IvorelSynth::savePatch() { return false; }
void IvorelSynth::openManual() {}
bool IvorelSynth::soundpackInstalled(int) { return false; }
bool IvorelSynth::loadSoundpackBank(int, int) { return false; }
bool IvorelSynth::loadSoundpacks() { return false; }
void IvorelSynth::readControllerMap() {}
void IvorelSynth::writeControllerMap() {}
// Controller 1 stores its value unscaled as the pitch modulation amount; other controllers are
// ignored.
void IvorelSynth::handleController(int c, float value) {
    if (c == 1) pitch.modulationAmount = value;
}
void IvorelSynth::learnTouch(int) {}
void IvorelSynth::generateProgramName(int) {}
void IvorelSynth::checkWaveforms() {}
void IvorelSynth::countWaveforms(int) {}
void IvorelSynth::swapPrograms(int, int) {}

}  // namespace ivorel
