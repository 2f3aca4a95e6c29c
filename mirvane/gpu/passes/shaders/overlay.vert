#version 450
// The source's corners stretched onto the destination rectangle, given in
// device coordinates with +1 at the top; Vulkan's y grows downwards.
layout(set = 0, binding = 2) uniform Uniforms { vec4 dst; } u;
layout(location = 0) out vec2 uv;
const vec2 Q[6] = vec2[](vec2(0, 0), vec2(1, 0), vec2(1, 1), vec2(0, 0), vec2(1, 1), vec2(0, 1));
void main() {
  vec2 q = Q[gl_VertexIndex];
  vec2 p = vec2(u.dst.x + (u.dst.z - u.dst.x) * q.x, u.dst.y + (u.dst.w - u.dst.y) * q.y);
  gl_Position = vec4(p.x, -p.y, 0.0, 1.0);
  uv = q;
}
