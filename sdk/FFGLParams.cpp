/*
 * Builds the parameters a host sees and turns a stored value into one an effect can use. SetValue
 * keeps whatever arrives; EffectiveValue cleans it when it is read, taking its limits from the
 * virtual GetRange. Options override both, since their range follows from the number of labels.
 */
#include "FFGLParams.h"

#include <algorithm>
#include <cmath>

namespace ffglqs {

// displayName copies the member name, not n, which has been moved from by then. This relies on
// name being declared before displayName.
Param::Param(std::string n, ffgl::ParamType t, float d)
    : name(std::move(n)), displayName(name), type(t), defaultValue(d), value(d) {}

std::shared_ptr<Param> Param::Create(std::string name, ffgl::ParamType type, float defaultValue) {
    return std::make_shared<Param>(std::move(name), type, defaultValue);
}

void Param::SetVisibility(bool v, bool raiseEvent) {
    visible = v;
    if (raiseEvent) RaiseEvents(ffgl::kEventVisibility);
}

bool Param::GetElementValue(uint32_t index, float* out) const {
    if (index != 0) return false;
    *out = defaultValue;
    return true;
}

ParamRange::ParamRange(std::string n, float d, RangeStruct r) : Param(std::move(n), ffgl::kTypeStandard, d), range(r) {}

std::shared_ptr<ParamRange> ParamRange::Create(std::string name, float defaultValue, RangeStruct range) {
    return std::make_shared<ParamRange>(std::move(name), defaultValue, range);
}

ParamOption::ParamOption(std::string n, const std::vector<std::string>& labels, uint32_t defaultIndex)
    : Param(std::move(n), ffgl::kTypeOption, static_cast<float>(defaultIndex)) {
    elements.reserve(labels.size());
    for (size_t i = 0; i < labels.size(); ++i) elements.push_back(Element{labels[i], static_cast<float>(i)});
}

std::shared_ptr<ParamOption> ParamOption::Create(std::string name, const std::vector<std::string>& labels,
                                                 uint32_t defaultIndex) {
    return std::make_shared<ParamOption>(std::move(name), labels, defaultIndex);
}

float Param::EffectiveValue() const {
    // std::clamp would let NaN through, so the finite test comes first.
    if (!std::isfinite(value)) return defaultValue;
    const RangeStruct r = GetRange();
    // std::clamp needs the lower bound first, so a range declared as {1, 0} is put in order here.
    return std::clamp(value, std::min(r.min, r.max), std::max(r.min, r.max));
}

float ParamOption::EffectiveValue() const {
    const float v = GetValue();
    if (!std::isfinite(v)) return GetDefault();
    const float last = elements.empty() ? 0.0f : static_cast<float>(elements.size() - 1);
    // With three labels last is 2: 1.6 rounds to 2, and 7 is clamped to 2. Without labels the
    // result is 0.
    return std::round(std::clamp(v, 0.0f, last));
}

RangeStruct ParamOption::GetRange() const {
    return RangeStruct{0.0f, elements.empty() ? 0.0f : static_cast<float>(elements.size() - 1)};
}

const char* ParamOption::GetElementName(uint32_t index) const {
    return index < elements.size() ? elements[index].name.c_str() : nullptr;
}

bool ParamOption::GetElementValue(uint32_t index, float* out) const {
    if (index >= elements.size()) return false;
    *out = elements[index].value;
    return true;
}

}  // namespace ffglqs
