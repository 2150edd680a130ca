// Owning types of the frame's GL resources: a pair of targets that take
// turns (temporal state), and a framebuffer that draws into two at once.
#pragma once

#include <GL/glew.h>

#include "RenderTarget.h"

namespace gl {

// Frames a temporal pass runs "cold" (ignoring its history) after its
// pair was made.
constexpr int kColdFrames = 2;

// Two targets of one size and format: Current holds the newest result,
// Next is what the next pass writes; Swap makes Next current. The cold
// counter keeps temporal passes from reading a history that does not exist
// yet. Both targets exist, or neither.
class PingPong {
public:
    // Makes both targets when absent or of another size (and marks the pair
    // cold); true when the pair exists at `size` afterwards. A failure
    // leaves the pair absent.
    bool Ensure(TargetSize size, GLenum format);
    void Release();

    bool IsPresent() const { return targets[0].IsPresent() && targets[1].IsPresent(); }
    TargetSize Size() const { return {targets[0].Width(), targets[0].Height()}; }
    RenderTarget& Current() { return targets[index]; }
    RenderTarget& Next() { return targets[index ^ 1]; }
    const RenderTarget& Current() const { return targets[index]; }
    void Swap() { index ^= 1; }
    void Clear();

    // 1 once the pair has run its cold frames, else 0 (the shaders' `warm`).
    float Warm() const { return cold < 1 ? 1.0f : 0.0f; }
    bool IsWarm() const { return cold < 1; }
    void MarkCold() { cold = kColdFrames; }
    // The frame's result was drawn into Next: it becomes current, and one
    // frame of the cold count has passed.
    void Advance() {
        Swap();
        if (cold > 0) --cold;
    }

private:
    RenderTarget targets[2];
    int index = 0;
    int cold = kColdFrames;
};

// One framebuffer drawing into two targets at once (outputs 0 and 1 of a
// program): two passes that share their work become one. The targets stay
// owned by their pairs; Attach points the framebuffer at this frame's two.
class OutputPair {
public:
    // Makes the framebuffer; true when it exists afterwards.
    bool Initialise();
    void Release();
    bool IsPresent() const { return framebuffer != 0; }
    // Both targets must be of one size. Restores the framebuffer bindings.
    void Attach(const RenderTarget& first, const RenderTarget& second);
    GLuint Framebuffer() const { return framebuffer; }
    int Width() const { return width; }
    int Height() const { return height; }

private:
    GLuint framebuffer = 0;
    int width = 0;
    int height = 0;
};

}  // namespace gl
