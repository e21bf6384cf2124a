#pragma once
// What the panel's value readout says for a control: the parameter's name and
// its value in its unit ("Attack 0.60 s", "EffBase 0.7 ms"), for the sliders
// and knobs of the sound parameters; nothing for menus and buttons.
#include <string>

#include "platform/gui/ValueReadout.h"

namespace ivorel {

class EditorHost;

class PanelReadout : public gui::ReadoutSource {
public:
    explicit PanelReadout(EditorHost& host) : host_(host) {}
    std::string readoutText(const gui::CControl& c) override;

    // The text for parameter index at value, with the effect type and LFO
    // shape menu positions the effect parameters depend on.
    static std::string text(int index, float value, float effectType, float shape);

private:
    EditorHost& host_;
};

}  // namespace ivorel
