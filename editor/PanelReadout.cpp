/*
 * Builds a control's readout text from its tag and value and the host's current effect type and
 * shape.
 */
#include "editor/PanelReadout.h"

#include "core/base/Curve.h"
#include "core/base/ParameterUnits.h"
#include "core/base/Parameters.h"
#include "editor/EditorHost.h"

namespace ivorel {

std::string PanelReadout::text(int index, float value, float effectType, float shape) {
    const std::string v = parameterValueText(index, value, menuIndex(effectType), menuIndex(shape));
    // An empty value text is returned without the name, so the readout stays blank.
    return v.empty() ? v : std::string(parameterName(index)) + " " + v;
}

std::string PanelReadout::readoutText(const gui::CControl& c) {
    return text(c.getTag(), c.getValue(), host_.currentValue(kEffType), host_.currentValue(kEffShape));
}

}  // namespace ivorel
