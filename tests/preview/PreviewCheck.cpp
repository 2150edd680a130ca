// Looks at two screenshots a scripted preview session took (before and
// after a parameter change): the effect's gold columns where the demo
// performer stands, the parameter panel on the left, and a picture that
// changed with the parameter. Exit status 0 when all three hold. With
// --any-plugin the columns are not looked for (another plugin's picture).
// With --size WxH FILE it checks only that a screenshot is WxH.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hostcore/Image.h"

namespace {

// The panel's width in the preview (its left edge to here).
constexpr int kPanelWidth = 340;

bool Gold(const uint8_t* p) { return p[0] > 150 && p[1] > 90 && p[0] > p[2] + 50 && p[1] > p[2] + 20; }

}  // namespace

int main(int argc, char** argv) {
    // --size WxH FILE: a screenshot of the output alone, at the output's size.
    if (argc == 4 && std::string(argv[1]) == "--size") {
        hostcore::Image shot;
        std::string error;
        if (!hostcore::ReadPng(argv[3], &shot, &error)) {
            std::fprintf(stderr, "preview_check: %s\n", error.c_str());
            return 1;
        }
        const std::string size = std::to_string(shot.width) + "x" + std::to_string(shot.height);
        std::printf("%s: %s (%s)\n", argv[3], size.c_str(), size == argv[2] ? "ok" : "FAIL");
        return size == argv[2] ? 0 : 1;
    }
    const bool anyPlugin = argc == 4 && std::string(argv[1]) == "--any-plugin";
    if (argc != 3 && !anyPlugin) {
        std::fprintf(stderr, "usage: preview_check [--any-plugin] BEFORE.png AFTER.png\n");
        return 2;
    }
    const char* beforePath = argv[argc - 2];
    const char* afterPath = argv[argc - 1];
    hostcore::Image before, after;
    std::string error;
    if (!hostcore::ReadPng(beforePath, &before, &error) || !hostcore::ReadPng(afterPath, &after, &error)) {
        std::fprintf(stderr, "preview_check: %s\n", error.c_str());
        return 1;
    }
    if (before.width != after.width || before.height != after.height || before.width <= 2 * kPanelWidth) {
        std::fprintf(stderr, "preview_check: unexpected screenshot sizes\n");
        return 1;
    }
    const int w = before.width, h = before.height;
    // Gold pixels right of the panel, and where they are.
    long gold = 0;
    double sumX = 0.0;
    for (int y = 0; y < h; ++y)
        for (int x = kPanelWidth; x < w; ++x)
            if (Gold(before.At(x, y))) {
                ++gold;
                sumX += x;
            }
    const double share = static_cast<double>(gold) / (static_cast<double>(w - kPanelWidth) * h);
    const double centre = gold > 0 ? sumX / static_cast<double>(gold) / w : 0.0;
    // The demo performer dances around the middle of the frame.
    const bool columns = anyPlugin || (share > 0.01 && centre > 0.3 && centre < 0.8);
    // The panel: dark, with text on it.
    double panelSum = 0.0;
    long text = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < kPanelWidth - 4; ++x) {
            const uint8_t* p = before.At(x, y);
            panelSum += (p[0] + p[1] + p[2]) / 3.0;
            text += p[0] > 170 && p[1] > 170 && p[2] > 170;
        }
    const double panelMean = panelSum / (static_cast<double>(kPanelWidth - 4) * h);
    const bool panel = panelMean < 70.0 && text > 200;
    // The parameter change shows right of the panel.
    double change = 0.0;
    for (int y = 0; y < h; ++y)
        for (int x = kPanelWidth; x < w; ++x)
            for (int c = 0; c < 3; ++c) change += std::abs(before.At(x, y)[c] - after.At(x, y)[c]);
    change /= static_cast<double>(w - kPanelWidth) * h * 3.0;
    const bool changed = change > 2.0;
    if (!anyPlugin)
        std::printf("gold %.2f %% of the output, centred at %.2f of the width: %s\n", 100.0 * share, centre,
                    columns ? "ok" : "FAIL");
    std::printf("panel mean %.1f with %ld text pixels: %s\n", panelMean, text, panel ? "ok" : "FAIL");
    std::printf("mean change after the parameter change %.2f: %s\n", change, changed ? "ok" : "FAIL");
    return columns && panel && changed ? 0 : 1;
}
