#include "core/session/Session.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/settings/Settings.h"

namespace ivorel {

std::string Session::Adapter::installFolder() const { return platform::installPath(); }

Session::Session(Adapter& adapter, float sampleRate, EditorChoice editorChoice)
    : adapter_(adapter), instrument_(*this, sampleRate) {
    chunkSnapshot_ = std::make_unique<ProgramRecord[]>(kNumPrograms);
    wait_ = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };

    // Programs no bank file fills keep the plain default sound.
    if (!loadSoundpacks()) {
        for (int p = 0; p < kNumPrograms; ++p) {
            instrument_.bank().setName(p, std::string(kProductName) + " " + std::to_string(p + 1));
            for (int i = 0; i < 3; ++i) instrument_.bank().setValue(p, i, 0.f);
        }
    }
    instrument_.selectProgram(0);

    if (editorChoice == kWithEditor && editorAvailable()) {
        editor_.reset(createIvorelEditor(this));
        if (!editor_) editorFailed_ = true;
    }
}

Session::~Session() {
    // The panel goes first: it may still hold a dialog that refers to us.
    editor_.reset();
    instrument_.writeControllerMap();
}

void Session::wait(int milliseconds) {
    if (wait_) wait_(milliseconds);
}

// Every value change, the host's or the instrument's own (program changes,
// learned controllers): the host's format hears of it, the editor redraws
// and follows it.
void Session::valueSet(int index, float value, bool stored) {
    adapter_.valueChanged(index, value);
    if (!editor_) return;
    if (stored) editor_->postUpdate();
    editor_->setParameter(index, value);
}

void Session::programSelected(int p) {
    if (editor_) editor_->programChanged(p);
    adapter_.programChanged(p);
}

void Session::applyProgram(int p) {
    instrument_.applyProgram(p);
    // The program's sample set is switched to here, on the panel's thread.
    instrument_.switchSampleSet(instrument_.currentValue(kMultisample), false);
}

void Session::programName(int p, char* text) const {
    text[0] = 0;
    if (p < 0 || p >= kNumPrograms) return;
    std::memcpy(text, instrument_.bank().record(p).name, 23);
    text[23] = 0;
}

void Session::setProgramName(char* name) {
    // The host's name fills the whole field: zeros after its last character.
    char field[24] = {};
    std::strncpy(field, name ? name : "", 23);
    instrument_.bank().setName(instrument_.currentProgram(), std::string(field, 23));
    adapter_.stateChanged();
}

}  // namespace ivorel
