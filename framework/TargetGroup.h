// Targets made together at one size, all or none: a pass never finds one
// absent and draws into framebuffer 0 instead. Passes declare them once
// (single targets, temporal pairs, scratch targets from the pool, the
// framebuffers that draw two at once); the field group is made at the
// field's size for every field pass, a pass's own group at a size it
// works out each frame. Made anew, a group's pairs start cold.
#pragma once

#include <GL/glew.h>

#include <vector>

#include "Scratch.h"
#include "gl/PingPong.h"
#include "gl/RenderTarget.h"

// A scratch target's size from its group's: fixed (both sides), or the
// group's divided (rounded up), with a margin on every side.
struct ScratchSize {
    int fixed = 0;
    int divide = 1;
    int margin = 0;
    gl::TargetSize Of(gl::TargetSize field) const;
};

class TargetGroup {
public:
    // Declarations, in the order the targets are made.
    // A target; cleared to transparent black when made, if asked.
    void Single(gl::RenderTarget& target, GLenum format, bool clearWhenMade = false);
    // A pair that starts cold; cleared to transparent black when made.
    void Pair(gl::PingPong& pair, GLenum format, bool clearWhenMade);
    void Scratch(gl::PoolSlot& slot, scratch::Lane lane, GLenum format, ScratchSize size = {});
    void Outputs(gl::OutputPair& outputs);

    enum class Result { Kept, Made, Failed };
    // Every declared target at `size`: kept when all exist at that size,
    // else all made anew; on failure none is left.
    Result Ensure(gl::TargetSize size);
    // The pool lanes of its scratch targets, in declaration order.
    std::vector<scratch::Lane> Lanes() const;
    // The size they exist at; empty while absent.
    gl::TargetSize Size() const { return size; }
    void Release();

private:
    bool AllPresent() const;
    struct SingleDecl {
        gl::RenderTarget* target;
        GLenum format;
        bool clear;
    };
    struct PairDecl {
        gl::PingPong* pair;
        GLenum format;
        bool clear;
    };
    struct ScratchDecl {
        gl::PoolSlot* slot;
        scratch::Lane lane;
        GLenum format;
        ScratchSize size;
    };
    // One list in declaration order; each entry is one of the four.
    struct Decl {
        enum class Kind { Single, Pair, Scratch, Outputs } kind;
        SingleDecl single;
        PairDecl pair;
        ScratchDecl scratch;
        gl::OutputPair* outputs;
    };
    std::vector<Decl> decls;
    gl::TargetSize size;
};
