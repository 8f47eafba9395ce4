# orv_assemble(): assembles Morvane assembly sources into .orv programs at build time.
#
#   orv_assemble(<target>
#                OUTPUT_DIR <dir>
#                SOURCES <a.s> [<b.s> ...]
#                [INCLUDE_DIRS <dir> ...]
#                [EXCLUDE_FROM_ALL])
#
# Each source <name>.s becomes <dir>/<name>.orv, built by orvasm with a custom
# command that depends on orvasm, on the source and (through a depfile) on every
# file the source includes. Relative source paths are taken from the current
# source directory. <target> is a custom target that builds all the programs; it
# is part of the default build unless EXCLUDE_FROM_ALL is given. After the call,
# the variable <target>_OUTPUTS holds the list of .orv files, and the target
# property ORV_OUTPUTS holds the same list.
#
# Example:
#   orv_assemble(vm_test_programs OUTPUT_DIR ${CMAKE_BINARY_DIR}/bin/test_programs
#                SOURCES programs/calls.s programs/strings.s)
#   add_dependencies(core_tests vm_test_programs)
function(orv_assemble target)
  cmake_parse_arguments(PARSE_ARGV 1 ORV "EXCLUDE_FROM_ALL" "OUTPUT_DIR" "SOURCES;INCLUDE_DIRS")
  if(NOT ORV_OUTPUT_DIR)
    message(FATAL_ERROR "orv_assemble(${target}): OUTPUT_DIR is required")
  endif()
  if(NOT ORV_SOURCES)
    message(FATAL_ERROR "orv_assemble(${target}): SOURCES is required")
  endif()
  set(include_args)
  foreach(dir IN LISTS ORV_INCLUDE_DIRS)
    get_filename_component(dir "${dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND include_args -I "${dir}")
  endforeach()
  set(exclude)
  if(ORV_EXCLUDE_FROM_ALL)
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  _orv_build_programs(${target} orvasm Assembling OUTPUT_DIR "${ORV_OUTPUT_DIR}" ${exclude}
                      SOURCES ${ORV_SOURCES} ARGS ${include_args})
  set(${target}_OUTPUTS "${${target}_OUTPUTS}" PARENT_SCOPE)
endfunction()

# Shared by orv_assemble() and orv_compile(): a custom command per source running
# `<tool> SOURCE -o OUTPUT_DIR/NAME.orv --depfile ... ARGS` (with MAP, each also
# leaves OUTPUT_DIR/NAME.map), and <target> building them all; sets <target>_OUTPUTS
# in the caller and the target property ORV_OUTPUTS.
function(_orv_build_programs target tool verb)
  cmake_parse_arguments(PARSE_ARGV 3 ORV "EXCLUDE_FROM_ALL;MAP" "OUTPUT_DIR" "SOURCES;ARGS")
  set(outputs)
  foreach(source IN LISTS ORV_SOURCES)
    get_filename_component(source_path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_filename_component(name "${source}" NAME_WE)
    set(output "${ORV_OUTPUT_DIR}/${name}.orv")
    set(byproducts)
    if(ORV_MAP)
      set(byproducts BYPRODUCTS "${ORV_OUTPUT_DIR}/${name}.map")
    endif()
    set(depfile "${CMAKE_CURRENT_BINARY_DIR}/orv_${tool}/${target}/${name}.d")
    add_custom_command(
      OUTPUT "${output}"
      ${byproducts}
      COMMAND ${CMAKE_COMMAND} -E make_directory "${ORV_OUTPUT_DIR}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/orv_${tool}/${target}"
      COMMAND $<TARGET_FILE:${tool}> "${source_path}" -o "${output}" --depfile "${depfile}"
              ${ORV_ARGS}
      DEPENDS ${tool} "${source_path}"
      DEPFILE "${depfile}"
      COMMENT "${verb} ${name}.orv"
      VERBATIM)
    list(APPEND outputs "${output}")
  endforeach()
  if(ORV_EXCLUDE_FROM_ALL)
    add_custom_target(${target} DEPENDS ${outputs})
  else()
    add_custom_target(${target} ALL DEPENDS ${outputs})
  endif()
  set_property(TARGET ${target} PROPERTY ORV_OUTPUTS "${outputs}")
  set(${target}_OUTPUTS "${outputs}" PARENT_SCOPE)
endfunction()
