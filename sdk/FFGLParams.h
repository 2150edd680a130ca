// Host parameters as the kit keeps them: name, kind, value and the metadata
// hosts query (range, option elements, display name, group, visibility,
// pending events). Values are stored exactly as the host sends them; whoever
// turns one into an index or a size sanitises it there.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FFGLTypes.h"

namespace ffglqs {

class Param {
public:
    Param(std::string name, ffgl::ParamType type, float defaultValue);
    virtual ~Param() = default;

    static std::shared_ptr<Param> Create(std::string name, ffgl::ParamType type, float defaultValue);

    const std::string& GetName() const { return name; }
    ffgl::ParamType GetType() const { return type; }
    float GetDefault() const { return defaultValue; }
    float GetValue() const { return value; }
    // The value the effect works with: what the host set, clamped into the
    // declared range (options: rounded to a label); the default when the
    // host set NaN or infinity. GetValue still answers what the host set.
    virtual float EffectiveValue() const;
    void SetValue(float v) { value = v; }

    const std::string& GetDisplayName() const { return displayName; }
    void SetDisplayName(std::string n) { displayName = std::move(n); }
    const std::string& GetGroup() const { return group; }
    void SetGroup(std::string g) { group = std::move(g); }
    bool IsVisible() const { return visible; }
    bool IsVisibleInitially() const { return visibleInitially; }
    void SetVisibility(bool v, bool raiseEvent);

    uint64_t PendingEvents() const { return pendingEvents; }
    void RaiseEvents(uint64_t flags) { pendingEvents |= flags; }
    void ClearEvents() { pendingEvents = 0; }

    // Text value (TEXT and FILE parameters only).
    bool IsTextType() const { return type == ffgl::kTypeText || type == ffgl::kTypeFile; }
    const std::string& GetText() const { return text; }
    void SetText(const char* t) { text = t ? t : ""; }
    const std::string& GetDefaultText() const { return defaultText; }

    virtual RangeStruct GetRange() const { return RangeStruct{0.0f, 1.0f}; }
    virtual uint32_t GetNumElements() const { return 1; }
    virtual const char* GetElementName(uint32_t /*index*/) const { return nullptr; }
    virtual bool GetElementValue(uint32_t index, float* out) const;

private:
    std::string name;
    std::string displayName;
    std::string group;
    ffgl::ParamType type;
    float defaultValue;
    float value;
    std::string text;
    std::string defaultText;
    bool visible = true;
    bool visibleInitially = true;
    uint64_t pendingEvents = 0;
};

// A float parameter whose value lives in [min, max]; hosts send and read it
// un-normalised.
class ParamRange : public Param {
public:
    ParamRange(std::string name, float defaultValue, RangeStruct range);
    static std::shared_ptr<ParamRange> Create(std::string name, float defaultValue, RangeStruct range);
    RangeStruct GetRange() const override { return range; }

private:
    RangeStruct range;
};

// A drop-down: element i is labelled labels[i] and carries the value i.
class ParamOption : public Param {
public:
    struct Element {
        std::string name;
        float value;
    };
    ParamOption(std::string name, const std::vector<std::string>& labels, uint32_t defaultIndex);
    static std::shared_ptr<ParamOption> Create(std::string name, const std::vector<std::string>& labels,
                                               uint32_t defaultIndex);

    RangeStruct GetRange() const override;
    float EffectiveValue() const override;
    uint32_t GetNumElements() const override { return static_cast<uint32_t>(elements.size()); }
    const char* GetElementName(uint32_t index) const override;
    bool GetElementValue(uint32_t index, float* out) const override;
    const std::vector<Element>& GetElements() const { return elements; }

private:
    std::vector<Element> elements;
};

}  // namespace ffglqs
