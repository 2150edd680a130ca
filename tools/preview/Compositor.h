// Draws the plugin's premultiplied output over the chosen background.
#pragma once

#include <GL/glew.h>

#include <string>

namespace preview {

class Compositor {
public:
    // Its program (the current context); false with why.
    bool Initialise(std::string* error);
    void Release();
    // Into the window's region from `x`, `width` x `height`.
    void Draw(GLuint output, GLuint input, int mode, int x, int width, int height) const;

private:
    GLuint program = 0, vertexArray = 0;
};

}  // namespace preview
