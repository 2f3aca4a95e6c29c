# GLSL shaders compiled to SPIR-V by glslc at build time and embedded:
#
#   sorvek_shaders(<target> SHADERS shaders/blur.frag ...)
#
# Each shader becomes "<name>.inc" (for example "blur.frag.inc") in the
# target's private include path, a C initialiser list of 32-bit words:
#   static const std::uint32_t kBlurFrag[] =
#   #include "blur.frag.inc"
#   ;
find_program(GLSLC glslc REQUIRED)

function(sorvek_shaders target)
  cmake_parse_arguments(ARG "" "" "SHADERS" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/shaders_spv)
  file(MAKE_DIRECTORY ${dir})
  set(outs)
  foreach(src IN LISTS ARG_SHADERS)
    get_filename_component(name ${src} NAME)
    set(out ${dir}/${name}.inc)
    add_custom_command(OUTPUT ${out}
      COMMAND ${GLSLC} -O -mfmt=c -o ${out} ${CMAKE_CURRENT_SOURCE_DIR}/${src}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${src}
      COMMENT "glslc ${name}" VERBATIM)
    list(APPEND outs ${out})
  endforeach()
  add_custom_target(${target}_spv DEPENDS ${outs})
  add_dependencies(${target} ${target}_spv)
  target_include_directories(${target} PRIVATE ${dir})
endfunction()
