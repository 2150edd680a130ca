/*
 * Picks one of two embedded networks by the picture's aspect ratio, then makes its graph and plan
 * on the first request and keeps both for the life of the process.
 */
#include "Models.h"

#include <mutex>
#include <optional>

namespace net {

namespace models {
extern const ModelData kSelfieLandscape;
extern const ModelData kSelfieSquare;
}  // namespace models

SelfieModel SelfieModelFor(int width, int height) {
    // Exactly 4:3 stays square: 640x480 compares 1920 with 1920.
    return static_cast<long>(width) * 3 > static_cast<long>(height) * 4 ? SelfieModel::Landscape : SelfieModel::Square;
}

const LoadedModel* LoadSelfieModel(SelfieModel which, std::string& error) {
    struct Slot {
        std::once_flag once;
        std::optional<LoadedModel> model;
        std::string error;
    };
    static Slot slots[2];
    Slot& slot = slots[which == SelfieModel::Landscape ? 0 : 1];
    std::call_once(slot.once, [&] {
        const ModelData& data = which == SelfieModel::Landscape ? models::kSelfieLandscape : models::kSelfieSquare;
        std::optional<Graph> g = LoadGraph(data, slot.error);
        if (!g) return;
        std::optional<Plan> p = PlanGraph(*g, slot.error);
        if (!p) return;
        slot.model = LoadedModel{std::move(*g), std::move(*p)};
    });
    // Outside the call_once, so later callers also get the first attempt's message, or an empty
    // one on success; a failed load is not retried.
    error = slot.error;
    return slot.model ? &*slot.model : nullptr;
}

}  // namespace net
