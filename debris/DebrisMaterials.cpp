/*
 * Holds the fixed table of material values and maps the Material option's integer onto one of its
 * rows. Labels, option numbers and table rows share one order: two leading choices that own no
 * row, then the presets in table order. Reordering or adding a preset therefore means changing the
 * table, the labels, the row count and the id enum together.
 */
#include "DebrisMaterials.h"

#include <algorithm>

namespace debris {

// clang-format off
const DebrisMaterial kDebrisMaterials[kDebrisMaterialRows] = {
    //  mG    mTau  mInh  mPop  mSpin flutA flutW strch expnd twink addit mLife sMin   sMax   spawn drip quant turb  shape sizeBy rest  fric  coll
    {0.03f, 0.3f,  2.0f, 0.13f, 3.5f, 0.0f, 0.0f, 0.0f,  0.0f, 0.0f, 0.0f, 1.8f, 0.012f, 0.034f, 1.0f, 0.0f, 0.0f, 0.0f,  0, 0.3f,  0.25f, 0.4f,  1.0f},  // Fragment
    {4.9f,  2.5f,  1.2f, 0.35f, 6.0f, 0.0f, 0.0f, 0.0f,  0.0f, 0.0f, 0.0f, 2.2f, 0.012f, 0.03f,  1.0f, 0.0f, 0.0f, 0.0f,  1, 1.0f,  0.45f, 0.3f,  1.0f},  // Solid
    {4.9f,  0.09f, 1.4f, 0.2f,  1.5f, 0.28f,5.0f, 0.0f,  0.0f, 0.0f, 0.0f, 3.0f, 0.016f, 0.032f, 1.0f, 0.0f, 0.0f, 0.0f,  2, 0.5f,  0.1f,  0.6f,  1.0f},  // Leaf Paper
    {4.9f,  1.5f,  1.3f, 0.45f, 0.0f, 0.0f, 0.0f, 0.12f, 0.0f, 0.0f, 0.0f, 1.4f, 0.004f, 0.012f, 2.2f, 1.0f, 0.0f, 0.0f,  3, -1.0f, 0.05f, 0.25f, 1.0f},  // Water
    {4.9f,  0.9f,  0.9f, 0.15f, 0.0f, 0.0f, 0.0f, 0.25f, 0.0f, 0.0f, 0.0f, 1.6f, 0.008f, 0.022f, 1.0f, 1.0f, 0.0f, 0.0f,  3, -0.5f, 0.0f,  0.9f,  1.0f},  // Viscous
    {-0.9f, 0.45f, 0.8f, 0.1f,  0.8f, 0.0f, 0.0f, 0.0f,  2.2f, 0.0f, 0.5f, 2.0f, 0.02f,  0.045f, 1.2f, 0.0f, 0.0f, 0.25f, 4, 1.0f,  0.0f,  0.05f, 1.0f},  // Gas Fire
    {0.0f,  0.35f, 0.7f, 0.08f, 0.0f, 0.0f, 0.0f, 0.0f,  0.0f, 1.0f, 1.0f, 1.0f, 0.006f, 0.016f, 1.6f, 0.0f, 0.0f, 0.05f, 5, 0.0f,  0.0f,  0.0f,  0.0f},  // Light
    {2.2f,  0.7f,  1.6f, 0.3f,  0.0f, 0.0f, 0.0f, 0.35f, 0.0f, 0.3f, 1.0f, 0.9f, 0.004f, 0.01f,  2.0f, 0.0f, 0.0f, 0.0f,  6, -0.3f, 0.5f,  0.2f,  1.0f},  // Sparks
    {4.9f,  0.22f, 1.1f, 0.15f, 0.0f, 0.0f, 0.0f, 0.05f, 0.0f, 0.0f, 0.0f, 1.6f, 0.003f, 0.007f, 3.0f, 0.0f, 0.0f, 0.02f, 7, 0.0f,  0.2f,  0.5f,  1.0f},  // Sand Dust
    {3.0f,  0.6f,  1.0f, 0.12f, 0.0f, 0.0f, 0.0f, 0.0f,  0.0f, 0.0f, 0.0f, 1.2f, 0.008f, 0.02f,  1.2f, 0.0f, 1.0f, 0.0f,  8, 0.5f,  0.3f,  0.3f,  1.0f},  // Digital
};
// clang-format on

const std::vector<std::string>& MaterialOptionLabels() {
    // Built on the first call and kept for the life of the program, so callers may hold the
    // reference. A label's position is its option number: "Water" at 5 is table row 3.
    static const std::vector<std::string> labels = {"None",    "Auto",     "Fragment", "Solid",
                                                    "Leaf Paper", "Water", "Viscous",  "Gas Fire",
                                                    "Light",   "Sparks",   "Sand Dust", "Digital"};
    return labels;
}

int SelectMaterialRow(int option, DebrisMaterialId autoMaterial) {
    // Must come before the clamp, which would turn -1 into row 0 and switch debris on.
    if (option == kMaterialNone) return -1;
    // Presets start after "Auto", so option 2 gives row 0 and option 11 gives row 9.
    const int row = option == kMaterialAuto ? static_cast<int>(autoMaterial) : option - (kMaterialAuto + 1);
    // Option 40 would give row 38 and ends at 9, while option -3 would give -5 and ends at 0. Only
    // "None" can therefore return -1.
    return std::clamp(row, 0, kDebrisMaterialRows - 1);
}

}  // namespace debris
