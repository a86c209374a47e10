// The layer's one shader program: GL 1.1's vertex transform, colour and texture modulation, and
// the alpha test, in the GLSL that OpenGL ES 2.0, WebGL 1 and desktop GL all take.
#pragma once

namespace portableGl {

// The current colour and texture coordinate ride with each vertex; the position goes through
// the product of the projection and model-view matrices. Points are one pixel, as GL 1.1 draws.
inline constexpr const char* kVertexShader = R"(
attribute vec3 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
uniform mat4 u_modelViewProjection;
varying vec4 v_color;
varying vec2 v_texCoord;
void main() {
  gl_Position = u_modelViewProjection * vec4(a_position, 1.0);
  gl_PointSize = 1.0;
  v_color = a_color;
  v_texCoord = a_texCoord;
}
)";

// GL_MODULATE when a complete texture is bound and texturing is on; then GL's alpha test, given
// as whether a fragment passes with its alpha below, at or above the reference (all 1 when off).
inline constexpr const char* kFragmentShader = R"(
uniform sampler2D u_texture;
uniform float u_textured;
uniform vec3 u_alphaPass;
uniform float u_alphaReference;
varying vec4 v_color;
varying vec2 v_texCoord;
void main() {
  vec4 color = v_color;
  if (u_textured > 0.5) {
    color *= texture2D(u_texture, v_texCoord);
  }
  float pass = color.a < u_alphaReference ? u_alphaPass.x
             : color.a > u_alphaReference ? u_alphaPass.z : u_alphaPass.y;
  if (pass < 0.5) {
    discard;
  }
  gl_FragColor = color;
}
)";

}  // namespace portableGl
