# orv_compile(): compiles C sources into .orv programs at build time with orvcc.
#
#   orv_compile(<target>
#               OUTPUT_DIR <dir>
#               SOURCES <a.c> [<b.c> ...]
#               [INCLUDE_DIRS <dir> ...]
#               [DEFINES NAME[=VALUE] ...]
#               [DEBUG]
#               [EXCLUDE_FROM_ALL])
#
# Each source <name>.c becomes <dir>/<name>.orv, built by orvcc with a custom
# command that depends on orvcc, on the source and (through a depfile) on every
# file it includes. With DEBUG the programs carry line and function markers and
# <dir>/<name>.map is written beside each. Relative paths are taken from the
# current source directory. <target> is a custom target that builds all the
# programs, part of the default build unless EXCLUDE_FROM_ALL is given. After the
# call, <target>_OUTPUTS and the target property ORV_OUTPUTS list the .orv files.
#
# Example:
#   orv_compile(c_demos OUTPUT_DIR ${CMAKE_BINARY_DIR}/bin/examples
#               SOURCES bounce.c calc.c INCLUDE_DIRS include)
include(OrvAssemble) # _orv_build_programs()

function(orv_compile target)
  cmake_parse_arguments(PARSE_ARGV 1 ORV "EXCLUDE_FROM_ALL;DEBUG" "OUTPUT_DIR"
                        "SOURCES;INCLUDE_DIRS;DEFINES")
  if(NOT ORV_OUTPUT_DIR)
    message(FATAL_ERROR "orv_compile(${target}): OUTPUT_DIR is required")
  endif()
  if(NOT ORV_SOURCES)
    message(FATAL_ERROR "orv_compile(${target}): SOURCES is required")
  endif()
  set(extra_args)
  foreach(dir IN LISTS ORV_INCLUDE_DIRS)
    get_filename_component(dir "${dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND extra_args -I "${dir}")
  endforeach()
  foreach(define IN LISTS ORV_DEFINES)
    list(APPEND extra_args -D "${define}")
  endforeach()
  if(ORV_DEBUG)
    list(APPEND extra_args -g)
  endif()
  set(flags)
  if(ORV_EXCLUDE_FROM_ALL)
    list(APPEND flags EXCLUDE_FROM_ALL)
  endif()
  if(ORV_DEBUG)
    list(APPEND flags MAP)
  endif()
  _orv_build_programs(${target} orvcc Compiling OUTPUT_DIR "${ORV_OUTPUT_DIR}" ${flags}
                      SOURCES ${ORV_SOURCES} ARGS ${extra_args})
  set(${target}_OUTPUTS "${${target}_OUTPUTS}" PARENT_SCOPE)
endfunction()
