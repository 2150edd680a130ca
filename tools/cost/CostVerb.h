// `kyrhost cost`: what a frame of any FFGL plugin costs a GPU, counted
// exactly per pass (fragments shaded, texels fetched, bytes written), the
// GPU memory it holds, an optional model of the milliseconds on reference
// GPUs, and a check of the counts against a baseline.
#pragma once

#include <string>

namespace cost {

// argv[1] is "cost". Exit status: 0, 1 when the run failed or a count
// rose above the baseline, 2 for a bad command line. `summary` heads --help.
int CostCommand(int argc, char** argv, const std::string& defaultPlugin, const std::string& summary);

}  // namespace cost
