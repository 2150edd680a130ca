// kyrhost compare: how far two pictures differ.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Commands.h"
#include "hostcore/Image.h"
#include "platform/Platform.h"

namespace kyrhost {

int Compare(const std::string& a, const std::string& b, const char* limit) {
    hostcore::Image first, second;
    std::string error;
    if (!hostcore::ReadPng(a, &first, &error) || !hostcore::ReadPng(b, &second, &error)) {
        std::fprintf(stderr, "kyrhost: %s\n", error.c_str());
        return 2;
    }
    if (first.width != second.width || first.height != second.height) {
        std::fprintf(stderr, "kyrhost: %dx%d against %dx%d\n", first.width, first.height, second.width, second.height);
        return 1;
    }
    char* end = nullptr;
    const long max = limit ? std::strtol(limit, &end, 10) : 0;
    if (limit && (end == limit || *end != '\0' || max < 0)) return Usage();
    const hostcore::ImageDifference d = hostcore::Compare(first, second);
    std::printf("max %d mean %.4f\n", d.maxDifference, d.meanDifference);
    return d.maxDifference <= max ? 0 : 1;
}

}  // namespace kyrhost
