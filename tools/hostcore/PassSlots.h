// The eight pass times a plugin's pass timer prints ("passes ms: stab ...
// debris ..."), as hosts read them from its standard error.
#pragma once

#include <cstdio>
#include <string>

namespace hostcore {

struct PassSlots {
    bool present = false;
    double ms[8] = {};
};
inline const char* const kSlotNames[8] = {"stab", "fields", "hist", "pre", "state", "main", "blit", "debris"};

// The last report in `text`; not present when there is none.
inline PassSlots ParsePassSlots(const std::string& text) {
    PassSlots slots;
    const size_t at = text.rfind("passes ms:");
    if (at == std::string::npos) return slots;
    const int n = std::sscanf(text.c_str() + at,
                              "passes ms: stab %lf fields %lf hist %lf pre %lf state %lf main %lf blit %lf debris %lf",
                              &slots.ms[0], &slots.ms[1], &slots.ms[2], &slots.ms[3], &slots.ms[4], &slots.ms[5],
                              &slots.ms[6], &slots.ms[7]);
    slots.present = n == 8;
    return slots;
}

}  // namespace hostcore
