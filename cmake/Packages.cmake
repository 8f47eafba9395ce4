# Every package the build uses, found once here; the folders below only link them.
find_package(CLI11 CONFIG REQUIRED)
find_package(PNG REQUIRED)
find_package(Iconv REQUIRED)
# Only the font generator needs FreeType; without it that generator is left out.
find_package(Freetype)
if(ORV_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Test)
else()
  # The settings fuzz target reads the simulator's settings with QtCore alone.
  find_package(Qt6 QUIET COMPONENTS Core)
endif()
if(ORV_BUILD_TESTS)
  find_package(GTest REQUIRED)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
endif()
if(ORV_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
