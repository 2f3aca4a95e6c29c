#version 450
layout(set = 0, binding = 2) uniform CompUniforms { vec4 rect; vec4 vp; } cu;
layout(location = 0) out vec2 v_uv;
const vec2 C[6] = vec2[](vec2(0, 0), vec2(1, 0), vec2(1, 1), vec2(0, 0), vec2(1, 1), vec2(0, 1));
void main() {
  vec2 c = C[gl_VertexIndex];
  vec2 p = cu.rect.xy + c * cu.rect.zw;
  vec2 n = vec2(p.x / cu.vp.x * 2.0 - 1.0, 1.0 - p.y / cu.vp.y * 2.0);
  gl_Position = vec4(n.x, -n.y, 0.0, 1.0);
  v_uv = c;  // row 0 of the offscreen texture is the rectangle's top edge
}
