// The validator's reading of the host's GL state: what changed reads as
// names a plugin author can look up, and a vertex array's own entries go
// with it as one line.
#include <gtest/gtest.h>

#include <string>

#include "support/GLTestEnv.h"
#include "gl/GLStateSnapshot.h"

using gl::GLStateSnapshot;

TEST(HostState, DifferencesNameEnumsAndCountAVertexArrayOnce) {
    testenv::Context();
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glActiveTexture(GL_TEXTURE5);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthFunc(GL_LEQUAL);
    const GLStateSnapshot before = GLStateSnapshot::Capture();
    glBindVertexArray(0);
    glActiveTexture(GL_TEXTURE0);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDepthFunc(GL_LESS);
    const GLStateSnapshot after = GLStateSnapshot::Capture();
    const std::string d = before.Differences(after);
    for (const char* expected :
         {"texture.active-unit GL_TEXTURE5 -> GL_TEXTURE0", "blend.src-rgb GL_SRC_ALPHA -> GL_ONE",
          "blend.dst-alpha GL_ONE_MINUS_SRC_ALPHA -> GL_ZERO", "depth.func GL_LEQUAL -> GL_LESS",
          "vertex array unbound (17 attributes)"})
        EXPECT_NE(d.find(expected), std::string::npos) << expected << " in: " << d;
    EXPECT_EQ(d.find("vertex-array.attribute"), std::string::npos) << d;
    // And back: the array's entries are new, counted once too.
    EXPECT_NE(after.Differences(before).find("vertex array bound (17 attributes)"), std::string::npos);
    glDeleteVertexArrays(1, &vertexArray);
    glBlendFunc(GL_ONE, GL_ZERO);
    EXPECT_EQ(gl::EnumText(GL_INVALID_ENUM), "GL_INVALID_ENUM");
    EXPECT_EQ(gl::EnumText(0x1234), "0x1234");
}
