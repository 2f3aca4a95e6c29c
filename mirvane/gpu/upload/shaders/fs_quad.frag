#version 450
layout(set = 1, binding = 0) uniform texture2D atlas_tex;
layout(set = 1, binding = 1) uniform sampler atlas_samp;
layout(location = 0) in vec4 v_col;
layout(location = 1) in vec2 v_uv;
layout(location = 0) out vec4 color;
void main() {
  float cov = texture(sampler2D(atlas_tex, atlas_samp), v_uv).r;
  if (cov <= 0.0) discard;
  color = vec4(v_col.rgb, v_col.a * cov);
}
