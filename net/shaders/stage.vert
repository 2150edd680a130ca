#version 410 core
// The network's stages draw the full-screen quad and work from
// gl_FragCoord alone.
layout(location = 0) in vec4 vPosition;
void main()
{
    gl_Position = vPosition;
}
