// Names of uniforms as constants. Each uniform a pass sets is declared once
// as a UniformName; a program resolves it to a location on first use and
// keeps the location, so per-frame code never builds or searches a string.
#pragma once

namespace gl {

class UniformName {
public:
    // Constants only: each one takes the next slot of a process-wide count.
    explicit UniformName(const char* text);
    UniformName(const UniformName&) = delete;
    UniformName& operator=(const UniformName&) = delete;

    const char* Text() const { return text; }
    int Slot() const { return slot; }

private:
    const char* text;
    int slot;
};

}  // namespace gl
