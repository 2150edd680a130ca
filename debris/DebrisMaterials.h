// The debris materials: one row of physics and look per preset. Every
// field is uploaded to the debris programs as a uniform of its own name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace debris {

// Rows of the material table, "Fragment" to "Digital".
enum class DebrisMaterialId : int {
    Fragment = 0,
    Solid,
    LeafPaper,
    Water,
    Viscous,
    GasFire,
    Light,
    Sparks,
    SandDust,
    Digital,
};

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

constexpr int kDebrisMaterialRows = 10;
// Rows in the order of the Material option's presets, "Fragment" to "Digital".
extern const DebrisMaterial kDebrisMaterials[kDebrisMaterialRows];

// The Material option: "None" (no debris), "Auto" (the effect's own
// material), then one preset per row.
constexpr int kMaterialNone = 0;
constexpr int kMaterialAuto = 1;
const std::vector<std::string>& MaterialOptionLabels();

// The row for the Material option (rounded): "None" has none (-1), "Auto"
// is `autoMaterial`, the presets their own; limited to the table.
int SelectMaterialRow(int option, DebrisMaterialId autoMaterial);

}  // namespace debris
