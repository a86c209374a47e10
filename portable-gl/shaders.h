// The layer's shader programs: GL 1.1's vertex transform, colour and texture modulation, and the
// alpha test, in the GLSL that OpenGL ES 2.0, WebGL 1 and desktop GL all take.
#pragma once

namespace portableGl {

// Each draw uses the variant it needs, so a draw pays for neither texturing nor the alpha test
// when GL 1.1 would do neither: these lines go before the sources to make a variant.
inline constexpr const char* kTexturedDefine = "#define TEXTURED\n";
inline constexpr const char* kPointsDefine = "#define POINTS\n";        // only points have a size to give
inline constexpr const char* kUnclampedDefine = "#define UNCLAMPED\n";  // a deliberate fault's copy only

// GL 1.1's alpha test, one variant per comparison, indexed by the function less GL_NEVER (GL_ALWAYS
// tests nothing). GL compares in the colour buffer's fixed point, alpha taken to the nearest of
// its 255 steps (halfway up) first: with `alpha` in steps as interpolated and the reference in
// whole steps, a comparison with the halfway point beside the reference says the same with one
// test and no rounding.
inline constexpr const char* kAlphaTestDefines[] = {
    "#define ALPHA_TEST false\n",                                   // GL_NEVER
    "#define ALPHA_TEST alpha < u_alphaReference - 0.5\n",          // GL_LESS
    "#define ALPHA_TEST floor(alpha + 0.5) == u_alphaReference\n",  // GL_EQUAL
    "#define ALPHA_TEST alpha < u_alphaReference + 0.5\n",          // GL_LEQUAL
    "#define ALPHA_TEST alpha >= u_alphaReference + 0.5\n",         // GL_GREATER
    "#define ALPHA_TEST floor(alpha + 0.5) != u_alphaReference\n",  // GL_NOTEQUAL
    "#define ALPHA_TEST alpha >= u_alphaReference - 0.5\n",         // GL_GEQUAL
    "",                                                             // GL_ALWAYS
};

// The current colour and texture coordinate ride with each vertex; the position goes through
// the product of the projection and model-view matrices. GL 1.1 keeps the current colour as it is
// given and clamps it to [0, 1] before it is interpolated (lighting being off): here, per vertex.
// Points are as wide as glPointSize says; lines and triangles leave the size out, one output less
// for the GL to carry with every vertex.
inline constexpr const char* kVertexShader = R"(
attribute vec4 a_position;
attribute vec4 a_color;
uniform mat4 u_modelViewProjection;
varying vec4 v_color;
#ifdef POINTS
uniform float u_pointSize;
#endif
#ifdef TEXTURED
attribute vec2 a_texCoord;
varying vec2 v_texCoord;
#endif
void main() {
  gl_Position = u_modelViewProjection * a_position;
#ifdef POINTS
  gl_PointSize = u_pointSize;
#endif
#ifdef UNCLAMPED
  v_color = a_color;
#else
  v_color = clamp(a_color, 0.0, 1.0);
#endif
#ifdef TEXTURED
  v_texCoord = a_texCoord;
#endif
}
)";

// GL_MODULATE with the bound texture; then GL's alpha test, ALPHA_TEST being the condition on
// which a fragment passes. The colour is written first: GL_NEVER's test is `false`, and a compiler
// that saw no write after an unconditional discard would leave the program with no output at all
// (WebGL then refuses every draw with it).
inline constexpr const char* kFragmentShader = R"(
varying vec4 v_color;
#ifdef TEXTURED
uniform sampler2D u_texture;
varying vec2 v_texCoord;
#endif
#ifdef ALPHA_TEST
uniform float u_alphaReference;
#endif
void main() {
  vec4 color = v_color;
#ifdef TEXTURED
  color *= texture2D(u_texture, v_texCoord);
#endif
  gl_FragColor = color;
#ifdef ALPHA_TEST
  float alpha = color.a * 255.0;
  if (!(ALPHA_TEST)) {
    discard;
  }
#endif
}
)";

}  // namespace portableGl
