# cmake -DBUILD_DIR=<build> -DPREFIX=<prefix> [-DCOMPONENT=<component>] -P install_into.cmake
# Empties PREFIX and installs the build there (only COMPONENT when given),
# so that the tree holds what this install puts there and nothing left from
# an earlier one.
file(REMOVE_RECURSE "${PREFIX}")
set(component_options)
if(COMPONENT)
  set(component_options --component "${COMPONENT}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                        ${component_options}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} --prefix ${PREFIX} ${component_options} failed: ${result}")
endif()
