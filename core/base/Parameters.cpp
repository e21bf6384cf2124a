/*
 * Answers queries on the parameter table and checks its layout at compile time, since lookups use
 * the index directly as the row number.
 */
#include "core/base/Parameters.h"

namespace ivorel {

namespace {

constexpr bool tableInStep() {
    for (int i = 0; i < kNumParams; ++i)
        if (kParameterTable[i].id != i) return false;
    for (int i = 0; i < kNumParams; ++i)
        if ((kParameterTable[i].kind == ParamKind::Step) != (i >= kNumStored)) return false;
    return true;
}
static_assert(tableInStep(), "rows in index order; step buttons exactly after the stored values");

}  // namespace

float appliedValue(int index, float value) {
    if (!isSoundParameter(index)) return value;
    // Written as a negation because NaN fails every comparison; value < 0 would let it through.
    if (!(value >= 0.f)) return 0.f;  // NaN and negative values
    return value > 1.f ? 1.f : value;
}

const char* parameterName(int index) {
    return (index >= 0 && index < kNumParams) ? kParameterTable[index].name : nullptr;
}

const char* parameterLabel(int index) {
    if (index < 0) return nullptr;
    // Past the table the label is still a text, while parameterName gives null there.
    if (index >= kNumParams) return "value";
    return kParameterTable[index].label;
}

}  // namespace ivorel
