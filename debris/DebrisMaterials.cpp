/*
 * Expands the material table into its rows, builds the option's labels from them on first use, and
 * turns an option value into a row index.
 */
#include "DebrisMaterials.h"

#include <algorithm>

namespace debris {

const DebrisMaterialRow kDebrisMaterialTable[kDebrisMaterialRows] = {
#define KYR_DEBRIS_MATERIAL_ROW(id, label, ...) {label, {__VA_ARGS__}},
    KYR_DEBRIS_MATERIAL_TABLE(KYR_DEBRIS_MATERIAL_ROW)
#undef KYR_DEBRIS_MATERIAL_ROW
};

const std::vector<std::string>& MaterialOptionLabels() {
    static const std::vector<std::string> labels = [] {
        std::vector<std::string> all = {"None", "Auto"};
        for (const DebrisMaterialRow& row : kDebrisMaterialTable) all.push_back(row.label);
        return all;
    }();
    return labels;
}

int SelectMaterialRow(int option, DebrisMaterialId autoMaterial) {
    if (option == kMaterialNone) return -1;
    // Presets start at option 2, so 5 gives row 3 (Water); 40 gives 38, clamped to the last row,
    // 9.
    const int row = option == kMaterialAuto ? static_cast<int>(autoMaterial) : option - (kMaterialAuto + 1);
    return std::clamp(row, 0, kDebrisMaterialRows - 1);
}

}  // namespace debris
