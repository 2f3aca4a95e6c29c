#version 450
layout(set = 0, binding = 0) uniform Uniforms { vec2 dst_size; vec2 origin; vec4 _pad0; } u;
// Viewport pixels (y down) to clip space; Vulkan clip y also grows downwards,
// so the usual flip of (1 - 2y) is undone here.
vec4 px_to_ndc(vec2 p) {
  vec2 q = p - u.origin;
  vec2 n = vec2(q.x / u.dst_size.x * 2.0 - 1.0, 1.0 - q.y / u.dst_size.y * 2.0);
  return vec4(n.x, -n.y, 0.0, 1.0);
}
const vec2 C[6] = vec2[](vec2(0, 0), vec2(1, 0), vec2(1, 1), vec2(0, 0), vec2(1, 1), vec2(0, 1));
layout(location = 0) in vec2 xy;
layout(location = 1) in vec2 wh;
layout(location = 2) in vec4 col;
layout(location = 0) out vec4 v_col;
void main() { gl_Position = px_to_ndc(xy + C[gl_VertexIndex] * wh); v_col = col; }
