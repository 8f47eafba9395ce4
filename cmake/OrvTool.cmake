# orv_add_tool(): one command-line program of the tool set.
#
#   orv_add_tool(<name> SOURCES <file.cpp> ... [LIBRARIES <target> ...])
#
# Builds bin/<name> from the sources, linked with the libraries, lib/util (output
# files, the exit statuses and the handling of the command line) and CLI11, with
# ORV_VERSION set to the project's version for --version.
function(orv_add_tool name)
  cmake_parse_arguments(PARSE_ARGV 1 ORV "" "" "SOURCES;LIBRARIES")
  add_executable(${name} ${ORV_SOURCES})
  target_link_libraries(${name} PRIVATE ${ORV_LIBRARIES} morvane_util CLI11::CLI11)
  target_compile_definitions(${name} PRIVATE ORV_VERSION="${PROJECT_VERSION}")
endfunction()
