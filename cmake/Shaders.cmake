# Compiles every GLSL shader under shaders/ into an OpenGL SPIR-V ".cso" file under
# ${VANTOR_RUNTIME_DIR}/Shaders/Core/, keeping its folder: shaders/GBuffer/GBuffer_VS.glsl becomes
# Shaders/Core/GBuffer/GBuffer_VS.cso. The name's suffix picks the stage: "_VS" vertex,
# "_PS" pixel. A shader that does not compile fails the build.
#
# The light-pass shaders that loop over several lights or probes are compiled once per count,
# with the count defined, so that every light's or probe's constants are read at a fixed place:
# LightPass/Lights_PS.glsl and LightPass/SpotLight/Lights_PS.glsl become Lights2_PS.cso ...
# Lights<LIGHTS_PER_PASS>_PS.cso in their folders
# (LIGHT_COUNT), the ambient shaders in LightPass/LitAmbient/ that shade a list of lights as well
# (Lights_PS.glsl, SpotLights_PS.glsl, ...) become Lights1_PS.cso ... per count from 1 in the
# same way, LightPass/IndirectSpecular/IndirectSpecular_8_PS.glsl becomes
# IndirectSpecular_0_PS.cso ... IndirectSpecular_<LOCAL_PROBE_SLOT_COUNT>_PS.cso (PROBE_COUNT).
# The two ambient shaders in LightPass/AmbientLight/ are compiled as they are and once per probe
# count as well, the probes' reflections folded in: AmbientLight_PS.glsl also becomes
# AmbientLightProbes_0_PS.cso ... AmbientLightProbes_<LOCAL_PROBE_SLOT_COUNT>_PS.cso.
#
# The input signatures of the standard input layouts (shaders/InputSignatures/) are compiled
# into headers the engine embeds.

find_program(GLSLANG_VALIDATOR glslangValidator REQUIRED)

set(VANTOR_SHADER_SOURCE_DIR ${CMAKE_SOURCE_DIR}/shaders)
set(VANTOR_SHADER_INCLUDE_DIR ${VANTOR_SHADER_SOURCE_DIR}/Include)
set(VANTOR_SHADER_OUTPUT_DIR ${VANTOR_RUNTIME_DIR}/Shaders/Core)
set(VANTOR_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

# vantor_compile_shader(<source> <output> <vert|frag> [VARIABLE <C array name>]
#                       [DEFINE <NAME=value>])
function(vantor_compile_shader source output stage)
    cmake_parse_arguments(ARG "" "VARIABLE;DEFINE" "" ${ARGN})
    if(stage STREQUAL "vert")
        set(stage_number 0)
    else()
        set(stage_number 4)
    endif()
    set(variable_option "")
    if(ARG_VARIABLE)
        set(variable_option --vn ${ARG_VARIABLE})
    endif()
    set(define_option "")
    if(ARG_DEFINE)
        set(define_option -D${ARG_DEFINE})
    endif()
    get_filename_component(output_dir ${output} DIRECTORY)
    file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${source})
    file(RELATIVE_PATH output_name ${CMAKE_BINARY_DIR} ${output})
    set(depfile ${CMAKE_BINARY_DIR}/shader_depfiles/${output_name}.d)
    get_filename_component(depfile_dir ${depfile} DIRECTORY)
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${output_dir} ${depfile_dir}
        COMMAND ${GLSLANG_VALIDATOR} -G --quiet -S ${stage} -DVANTOR_STAGE=${stage_number}
                -I${VANTOR_SHADER_INCLUDE_DIR} ${variable_option} ${define_option}
                --depfile ${depfile} -o ${output} ${source}
        DEPENDS ${source}
        DEPFILE ${depfile}
        COMMENT "Compiling shader ${shown} ${ARG_DEFINE}"
        VERBATIM)
endfunction()

file(GLOB_RECURSE vantor_shader_sources CONFIGURE_DEPENDS
    ${VANTOR_SHADER_SOURCE_DIR}/*_VS.glsl ${VANTOR_SHADER_SOURCE_DIR}/*_PS.glsl)
list(FILTER vantor_shader_sources EXCLUDE REGEX "/shaders/(Include|InputSignatures)/")

# vantor_binding_slot(<name> <variable>): the number binding_slots.h defines as <name>.
function(vantor_binding_slot name variable)
    file(STRINGS ${VANTOR_SHADER_INCLUDE_DIR}/binding_slots.h line REGEX "^#define ${name} [0-9]+$")
    string(REGEX REPLACE "^#define ${name} " "" value "${line}")
    if(NOT value MATCHES "^[0-9]+$")
        message(FATAL_ERROR "binding_slots.h defines no ${name}")
    endif()
    set(${variable} ${value} PARENT_SCOPE)
endfunction()
vantor_binding_slot(LIGHTS_PER_PASS vantor_lights_per_pass)
vantor_binding_slot(LOCAL_PROBE_SLOT_COUNT vantor_local_probe_slots)

# vantor_compile_counted_shader(<source> <output with # for the count> <define> <first> <last>):
# a pixel shader compiled once per count, appended to vantor_shader_outputs.
function(vantor_compile_counted_shader source output_template define first last)
    foreach(count RANGE ${first} ${last})
        string(REPLACE "#" "${count}" output ${output_template})
        vantor_compile_shader(${source} ${output} frag DEFINE ${define}=${count})
        list(APPEND vantor_shader_outputs ${output})
    endforeach()
    set(vantor_shader_outputs ${vantor_shader_outputs} PARENT_SCOPE)
endfunction()

set(vantor_shader_outputs "")
foreach(source IN LISTS vantor_shader_sources)
    file(RELATIVE_PATH relative ${VANTOR_SHADER_SOURCE_DIR} ${source})
    string(REGEX REPLACE "\\.glsl$" ".cso" relative_output ${relative})
    set(output ${VANTOR_SHADER_OUTPUT_DIR}/${relative_output})
    if(relative MATCHES "^LightPass/(SpotLight/)?Lights_PS\\.glsl$")
        string(REGEX REPLACE "Lights_PS\\.cso$" "Lights#_PS.cso" template ${output})
        vantor_compile_counted_shader(${source} ${template} LIGHT_COUNT 2 ${vantor_lights_per_pass})
        continue()
    endif()
    if(relative MATCHES "^LightPass/LitAmbient/[A-Za-z]*Lights_PS\\.glsl$")
        string(REGEX REPLACE "Lights_PS\\.cso$" "Lights#_PS.cso" template ${output})
        vantor_compile_counted_shader(${source} ${template} LIGHT_COUNT 1 ${vantor_lights_per_pass})
        continue()
    endif()
    if(relative STREQUAL "LightPass/IndirectSpecular/IndirectSpecular_8_PS.glsl")
        string(REGEX REPLACE "_8_PS\\.cso$" "_#_PS.cso" template ${output})
        vantor_compile_counted_shader(${source} ${template} PROBE_COUNT 0
                                      ${vantor_local_probe_slots})
        continue()
    endif()
    if(relative MATCHES "^LightPass/AmbientLight/(SSAO_)?AmbientLight_PS\\.glsl$")
        vantor_compile_shader(${source} ${output} frag)
        list(APPEND vantor_shader_outputs ${output})
        string(REGEX REPLACE "_PS\\.cso$" "Probes_#_PS.cso" template ${output})
        vantor_compile_counted_shader(${source} ${template} PROBE_COUNT 0
                                      ${vantor_local_probe_slots})
        continue()
    endif()
    if(source MATCHES "_VS\\.glsl$")
        vantor_compile_shader(${source} ${output} vert)
    else()
        vantor_compile_shader(${source} ${output} frag)
    endif()
    list(APPEND vantor_shader_outputs ${output})
endforeach()
add_custom_target(vantor_shaders DEPENDS ${vantor_shader_outputs})
add_dependencies(vantor_runtime_data vantor_shaders)

file(GLOB vantor_signature_sources CONFIGURE_DEPENDS ${VANTOR_SHADER_SOURCE_DIR}/InputSignatures/*.glsl)
set(vantor_signature_headers "")
foreach(source IN LISTS vantor_signature_sources)
    get_filename_component(name ${source} NAME_WE)
    set(output ${VANTOR_GENERATED_DIR}/input_signatures/${name}.h)
    vantor_compile_shader(${source} ${output} vert VARIABLE ${name}_Signature)
    list(APPEND vantor_signature_headers ${output})
endforeach()
add_custom_target(vantor_input_signatures DEPENDS ${vantor_signature_headers})
add_dependencies(vantor_engine vantor_input_signatures)
target_include_directories(vantor_engine PRIVATE ${VANTOR_GENERATED_DIR})

# Shaders the tests draw with: tests/**/shaders/<name>.glsl become Shaders/Test/<name>.cso.
if(VANTOR_BUILD_TESTS)
    file(GLOB_RECURSE vantor_test_shader_sources CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/tests/*_VS.glsl ${CMAKE_SOURCE_DIR}/tests/*_PS.glsl)
    list(FILTER vantor_test_shader_sources INCLUDE REGEX "/shaders/[^/]+$")
    set(vantor_test_shader_outputs "")
    foreach(source IN LISTS vantor_test_shader_sources)
        get_filename_component(name ${source} NAME_WE)
        set(output ${VANTOR_RUNTIME_DIR}/Shaders/Test/${name}.cso)
        if(source MATCHES "_VS\\.glsl$")
            vantor_compile_shader(${source} ${output} vert)
        else()
            vantor_compile_shader(${source} ${output} frag)
        endif()
        list(APPEND vantor_test_shader_outputs ${output})
    endforeach()
    add_custom_target(vantor_test_shaders DEPENDS ${vantor_test_shader_outputs})
    add_dependencies(vantor_runtime_data vantor_test_shaders)
endif()
