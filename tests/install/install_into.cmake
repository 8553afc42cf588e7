# cmake -DBUILD_DIR=<build> -DPREFIX=<prefix> -P install_into.cmake
# Empties PREFIX and installs the build there, so that the tree holds what
# this install puts there and nothing left from an earlier one.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} --prefix ${PREFIX} failed: ${result}")
endif()
