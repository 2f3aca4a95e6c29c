#version 450
layout(set = 0, binding = 0) uniform texture2D src_tex;
layout(set = 0, binding = 1) uniform sampler src_samp;
layout(set = 0, binding = 2) uniform BlurParams {
  vec2 direction;
  vec2 pixel_size;
  float sigma;
  float radius;
  vec2 _pad;
} params;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
void main() {
  vec2 d = params.direction * params.pixel_size;
  int r = int(params.radius);
  float s = 2.0 * params.sigma * params.sigma;
  vec4 suma = vec4(0.0);
  float total = 0.0;
  for (int i = -r; i <= r; ++i) {
    float w = exp(-float(i * i) / s);
    suma += texture(sampler2D(src_tex, src_samp), uv + d * float(i)) * w;
    total += w;
  }
  color = suma / total;
}
