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
layout(location = 0) in vec2 centre;
layout(location = 1) in vec2 rs;
layout(location = 2) in vec4 col;
layout(location = 0) out vec4 v_col;
layout(location = 1) out vec2 v_local;
layout(location = 2) out vec2 v_rs;
const vec2 K[6] = vec2[](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, -1), vec2(1, 1), vec2(-1, 1));
void main() {
  // 1.5 pixels of margin for the edge smoothing.
  vec2 local = K[gl_VertexIndex] * (rs.x + 1.5);
  gl_Position = px_to_ndc(centre + local);
  v_col = col;
  v_local = local;
  v_rs = rs;
}
