# The compute programs: each GLSL source under shaders/ becomes a SPIR-V 1.5
# module (glslc, which also writes the dependencies on the shared includes),
# is checked with spirv-val, and is turned into a C++ source holding its
# bytes, which the core library compiles in.
find_program(QUILM_GLSLC glslc REQUIRED)
find_program(QUILM_SPIRV_VAL spirv-val REQUIRED)

set(QUILM_SHADER_DIR ${CMAKE_CURRENT_LIST_DIR})
set(QUILM_SHADER_PROGRAMS grid_clear predict_2d force_2d integrate_2d contact_work_2d
                          gravity_clear_2d gravity_deposit_2d gravity_apply_2d predict_3d
                          force_3d integrate_3d contact_work_3d gravity_clear_3d
                          gravity_deposit_3d gravity_apply_3d)

# Sets out_var to the generated C++ sources of every program.
function(quilm_compute_shaders out_var)
  set(generated)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/shaders)
  file(MAKE_DIRECTORY ${dir})
  foreach(name ${QUILM_SHADER_PROGRAMS})
    set(src ${QUILM_SHADER_DIR}/${name}.comp)
    set(spv ${dir}/${name}.spv)
    set(cpp ${dir}/${name}_spv.cpp)
    add_custom_command(
      OUTPUT ${spv}
      COMMAND ${QUILM_GLSLC} --target-env=vulkan1.2 --target-spv=spv1.5 -O -Werror
              -MD -MF ${spv}.d -o ${spv} ${src}
      COMMAND ${QUILM_SPIRV_VAL} --target-env vulkan1.2 ${spv}
      DEPENDS ${src}
      DEPFILE ${spv}.d
      COMMENT "Compute program ${name}"
      VERBATIM)
    add_custom_command(
      OUTPUT ${cpp}
      COMMAND ${CMAKE_COMMAND} -DSPV=${spv} -DOUT=${cpp} -DNAME=${name}
              -P ${QUILM_SHADER_DIR}/embed_spirv.cmake
      DEPENDS ${spv} ${QUILM_SHADER_DIR}/embed_spirv.cmake
      VERBATIM)
    list(APPEND generated ${cpp})
  endforeach()
  set(${out_var} ${generated} PARENT_SCOPE)
endfunction()
