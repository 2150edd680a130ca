// The batch of a pass drawn by regions, shared by the C++ that draws the
// batches and the region stage that fans a batch out: this file is valid
// C++ and GLSL, included by both (the shader at embed time).
#ifndef FX_REGION_BATCH_NUMBERS
#define FX_REGION_BATCH_NUMBERS

// Regions per draw, one viewport and scissor box each.
#define FX_REGION_BATCH 16
// The region stage's output: the quad's triangle once per region of a batch
// (a layout qualifier takes a number, not an expression).
#define FX_REGION_BATCH_VERTICES 48

#endif
