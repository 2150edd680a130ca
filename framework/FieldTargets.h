// The targets of the analysis passes that follow the field's size. Each
// pass declares its own once (its temporal pairs, its scratch targets from
// the pool, the framebuffers that draw two at once); the frame makes them
// all at one size, or none: a pass never finds one absent and draws into
// framebuffer 0 instead.
#pragma once

#include <GL/glew.h>

#include <vector>

#include "Scratch.h"
#include "gl/PingPong.h"
#include "gl/RenderTarget.h"

// A scratch target's size from the field's: fixed (both sides), or the
// field divided (rounded up), with a margin on every side.
struct ScratchSize {
    int fixed = 0;
    int divide = 1;
    int margin = 0;
    TargetSize Of(TargetSize field) const;
};

class FieldTargets {
public:
    // Declarations, in the order the targets are made.
    // A pair that starts cold; cleared to transparent black when made.
    void Pair(gl::PingPong& pair, GLenum format, bool clearWhenMade);
    void Scratch(PoolSlot& slot, scratch::Lane lane, GLenum format, ScratchSize size = {});
    void Outputs(gl::OutputPair& outputs);

    enum class Result { Kept, Made, Failed };
    // Every declared target at `field`: kept when all exist at that size,
    // else all made anew; on failure none is left.
    Result Ensure(TargetSize field);
    // The size they exist at; empty while absent.
    TargetSize Size() const { return size; }
    void Release();

private:
    bool AllPresent() const;
    struct PairDecl {
        gl::PingPong* pair;
        GLenum format;
        bool clear;
    };
    struct ScratchDecl {
        PoolSlot* slot;
        scratch::Lane lane;
        GLenum format;
        ScratchSize size;
    };
    // One list in declaration order; each entry is one of the three.
    struct Decl {
        enum class Kind { Pair, Scratch, Outputs } kind;
        PairDecl pair;
        ScratchDecl scratch;
        gl::OutputPair* outputs;
    };
    std::vector<Decl> decls;
    TargetSize size;
};
