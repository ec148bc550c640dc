#version 120
struct Light { vec4 color : LIGHTCOLOR; vec3 direction; };
attribute vec4 position : POSITION;
attribute vec3 normal : NORMAL;
varying vec2 uv : TEXCOORD0, extra;
uniform Light light;
uniform mat4 mvp : MODELVIEWPROJ;
uniform vec4 palette[4] : PALETTE, tint = vec4(1.0, 1.0, 1.0, 1.0);
uniform sampler2D diffuseMap;
void main() { gl_Position = mvp * position; }
