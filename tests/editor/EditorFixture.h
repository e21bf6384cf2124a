#pragma once
// A plug-in with its editor open in an off-screen frame, in a temporary
// installation with three named sample sets. Waits are counted, not slept.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <string>

#include "core/plugin/IvorelSynth.h"
#include "editor/IvorelEditor.h"
#include "editor/PatchMenu.h"
#include "tests/support/TestHost.h"
#include "tests/support/TestInstall.h"

namespace editor_test {

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fourth name without a descriptor: the menu does not offer it.
        install.writeText("sf.txt", "<Strings><Grand Piano><Choir><Gone>");
        for (const std::string name : {"Strings", "Grand Piano", "Choir"}) {
            std::string descriptor = "<";
            descriptor += name;
            descriptor += "><0><<<end>";
            install.writeText(name + ".SF.txt", descriptor);
        }
        testing_support::hostLog() = testing_support::HostLog{};
    }
    void TearDown() override { synth.reset(); }

    // Creates the plug-in; soundpacks named by number get a bank file first.
    ivorel::IvorelSynth& make(std::initializer_list<int> soundpacks = {}) {
        for (int n : soundpacks) install.writeText("IvorelSoundpack" + std::to_string(n) + ".bnk", "x");
        synth = std::make_unique<ivorel::IvorelSynth>(&testing_support::testHost);
        editor = static_cast<ivorel::IvorelEditor*>(synth->editorLink());
        editor->setOffscreen(true);
        synth->session().setWaitFunction([this](int ms) { waited += ms; });
        editor->setUpdateAction([this] { ++updates; });
        return *synth;
    }
    ivorel::IvorelSynth& makeOpen(std::initializer_list<int> soundpacks = {}) {
        make(soundpacks);
        EXPECT_TRUE(editor->open(nullptr));
        return *synth;
    }

    gui::CControl* control(int tag) { return editor->registry().findControl(tag); }
    gui::CFrame* frame() { return editor->getFrame(); }
    // The user changes a control: the toolkit sets its value and tells the editor.
    void userSets(int tag, float value) {
        gui::CControl* c = control(tag);
        ASSERT_NE(c, nullptr) << tag;
        c->setValue(value);
        editor->valueChanged(frame()->drawContext(), c);
    }
    // A kick-button click: pressed, then released.
    void userClicks(int tag) {
        userSets(tag, 1.f);
        userSets(tag, 0.f);
    }
    void userPicks(gui::COptionMenu* menu, int entry) { menu->pick(entry); }
    int resumes() const { return testing_support::hostLog().wantMidi; }
    // Runs idle until the file dialog started from the panel has ended (10 s at most).
    void pumpUntilDialogEnds() {
        for (int i = 0; i < 1000 && editor->dialogOpen(); ++i) {
            editor->idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(editor->dialogOpen());
    }

    testing_support::TempInstall install;
    std::unique_ptr<ivorel::IvorelSynth> synth;
    ivorel::IvorelEditor* editor = nullptr;
    int waited = 0;
    int updates = 0;
};

}  // namespace editor_test
