// The debris materials: one row of physics and look per preset. Every
// field is uploaded to the debris programs as a uniform of its own name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace debris {

struct DebrisMaterial {
    float mG;        // gravity, texture units / s^2; 0 <= mG < 0.5 means a light drift
    float mTau;      // air-drag time constant of a middle-sized piece, s
    float mInherit;  // share of the body's velocity a piece takes with it
    float mPop;      // outward pop along the outline normal, and the depth throw
    float mSpin;     // spin rate scale
    float mFlutA;    // flutter amplitude (render)
    float mFlutW;    // flutter frequency (render)
    float mStretch;  // stretch along the travel (render)
    float mExpand;   // growth over the life (render)
    float mTwinkle;  // twinkle depth (render)
    float mAdditive; // share that glows instead of covering (render)
    float mLife;     // lifetime before the per-piece factor, s
    float mSizeMin;  // size range, frame heights
    float mSizeMax;
    float mSpawn;    // spawn-rate factor
    float mDrip;     // above 0: slow undersides of the body drip
    float mQuant;    // above 0.5: pieces snap to a pixel grid (render)
    float mTurb;     // random buffeting strength
    int32_t mShape;  // the shape the render draws
    float mSizeBy;   // how a violent move picks the size
    float mRest;     // restitution of body, floor and wall contacts
    float mFric;     // friction of those contacts
    float mCollide;  // collision strength, times Collide
};

// The material table: one row per preset, in the order of the Material
// option's presets, each its name in code, its label in the option, then
// its fields in DebrisMaterial's order. The enum, the count, the rows and
// the option's labels all follow from it.
// clang-format off
//                                    mG     mTau   mInh  mPop   mSpin flutA  flutW strch  expnd twink addit mLife sMin    sMax    spawn drip  quant turb   shape sizeBy rest   fric   coll
#define KYR_DEBRIS_MATERIAL_TABLE(ROW) \
    ROW(Fragment, "Fragment",   0.03f, 0.3f, 2.0f, 0.13f, 3.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.8f, 0.012f, 0.034f, 1.0f, 0.0f, 0.0f, 0.0f, 0, 0.3f, 0.25f, 0.4f, 1.0f) \
    ROW(Solid,    "Solid",      4.9f, 2.5f, 1.2f, 0.35f, 6.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.2f, 0.012f, 0.03f, 1.0f, 0.0f, 0.0f, 0.0f, 1, 1.0f, 0.45f, 0.3f, 1.0f) \
    ROW(LeafPaper, "Leaf Paper", 4.9f, 0.09f, 1.4f, 0.2f, 1.5f, 0.28f, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 3.0f, 0.016f, 0.032f, 1.0f, 0.0f, 0.0f, 0.0f, 2, 0.5f, 0.1f, 0.6f, 1.0f) \
    ROW(Water,    "Water",      4.9f, 1.5f, 1.3f, 0.45f, 0.0f, 0.0f, 0.0f, 0.12f, 0.0f, 0.0f, 0.0f, 1.4f, 0.004f, 0.012f, 2.2f, 1.0f, 0.0f, 0.0f, 3, -1.0f, 0.05f, 0.25f, 1.0f) \
    ROW(Viscous,  "Viscous",    4.9f, 0.9f, 0.9f, 0.15f, 0.0f, 0.0f, 0.0f, 0.25f, 0.0f, 0.0f, 0.0f, 1.6f, 0.008f, 0.022f, 1.0f, 1.0f, 0.0f, 0.0f, 3, -0.5f, 0.0f, 0.9f, 1.0f) \
    ROW(GasFire,  "Gas Fire",   -0.9f, 0.45f, 0.8f, 0.1f, 0.8f, 0.0f, 0.0f, 0.0f, 2.2f, 0.0f, 0.5f, 2.0f, 0.02f, 0.045f, 1.2f, 0.0f, 0.0f, 0.25f, 4, 1.0f, 0.0f, 0.05f, 1.0f) \
    ROW(Light,    "Light",      0.0f, 0.35f, 0.7f, 0.08f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.006f, 0.016f, 1.6f, 0.0f, 0.0f, 0.05f, 5, 0.0f, 0.0f, 0.0f, 0.0f) \
    ROW(Sparks,   "Sparks",     2.2f, 0.7f, 1.6f, 0.3f, 0.0f, 0.0f, 0.0f, 0.35f, 0.0f, 0.3f, 1.0f, 0.9f, 0.004f, 0.01f, 2.0f, 0.0f, 0.0f, 0.0f, 6, -0.3f, 0.5f, 0.2f, 1.0f) \
    ROW(SandDust, "Sand Dust",  4.9f, 0.22f, 1.1f, 0.15f, 0.0f, 0.0f, 0.0f, 0.05f, 0.0f, 0.0f, 0.0f, 1.6f, 0.003f, 0.007f, 3.0f, 0.0f, 0.0f, 0.02f, 7, 0.0f, 0.2f, 0.5f, 1.0f) \
    ROW(Digital,  "Digital",    3.0f, 0.6f, 1.0f, 0.12f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.2f, 0.008f, 0.02f, 1.2f, 0.0f, 1.0f, 0.0f, 8, 0.5f, 0.3f, 0.3f, 1.0f)
// clang-format on

enum class DebrisMaterialId : int {
#define KYR_DEBRIS_MATERIAL_ID(id, label, ...) id,
    KYR_DEBRIS_MATERIAL_TABLE(KYR_DEBRIS_MATERIAL_ID)
#undef KYR_DEBRIS_MATERIAL_ID
};

struct DebrisMaterialRow {
    const char* label;  // in the Material option
    DebrisMaterial material;
};

#define KYR_DEBRIS_MATERIAL_COUNT(id, label, ...) +1
constexpr int kDebrisMaterialRows = 0 KYR_DEBRIS_MATERIAL_TABLE(KYR_DEBRIS_MATERIAL_COUNT);
#undef KYR_DEBRIS_MATERIAL_COUNT
extern const DebrisMaterialRow kDebrisMaterialTable[kDebrisMaterialRows];
// The material of a row.
inline const DebrisMaterial& MaterialOf(int row) { return kDebrisMaterialTable[row].material; }
inline const DebrisMaterial& MaterialOf(DebrisMaterialId id) { return MaterialOf(static_cast<int>(id)); }

// The Material option: "None" (no debris), "Auto" (the effect's own
// material), then one preset per row.
constexpr int kMaterialNone = 0;
constexpr int kMaterialAuto = 1;
const std::vector<std::string>& MaterialOptionLabels();
// The option that picks material `id`.
constexpr int MaterialOption(DebrisMaterialId id) { return kMaterialAuto + 1 + static_cast<int>(id); }

// The row for the Material option (rounded): "None" has none (-1), "Auto"
// is `autoMaterial`, the presets their own; limited to the table.
int SelectMaterialRow(int option, DebrisMaterialId autoMaterial);

}  // namespace debris
