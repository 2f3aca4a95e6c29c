#version 450
layout(location = 0) in vec4 v_col;
layout(location = 1) in vec2 v_local;
layout(location = 2) in vec2 v_rs;
layout(location = 0) out vec4 color;
void main() {
  float dist = length(v_local);
  float aa = max(fwidth(dist), 1e-4);
  float cov = 1.0 - smoothstep(v_rs.x - aa, v_rs.x + aa, dist);
  if (v_rs.y > 0.0) {
    float inner = max(v_rs.x - v_rs.y, 0.0);
    cov *= smoothstep(inner - aa, inner + aa, dist);
  }
  if (cov <= 0.0) discard;
  color = vec4(v_col.rgb, v_col.a * cov);
}
