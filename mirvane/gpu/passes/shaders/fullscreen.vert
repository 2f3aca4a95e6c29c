#version 450
// One triangle over the whole target; texture row 0 is the top.
layout(location = 0) out vec2 uv;
const vec2 P[3] = vec2[](vec2(-1, -1), vec2(3, -1), vec2(-1, 3));
void main() {
  vec2 p = P[gl_VertexIndex];
  uv = vec2((p.x + 1.0) / 2.0, (1.0 - p.y) / 2.0);
  gl_Position = vec4(p.x, -p.y, 0.0, 1.0);
}
