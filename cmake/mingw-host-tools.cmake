# Build tools of the cross build run on the build machine: they come from a host build
# of this same source tree, made as a step of the cross build.
include(ExternalProject)
set(INFUSOTTO_HOST_TOOLS_DIR "${PROJECT_BINARY_DIR}/host-tools")
set(INFUSOTTO_HOST_TOOLS write_definitions)
set(byproducts)
foreach(tool ${INFUSOTTO_HOST_TOOLS})
    list(APPEND byproducts "${INFUSOTTO_HOST_TOOLS_DIR}/${tool}")
endforeach()
ExternalProject_Add(infusotto_host_tools
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    BINARY_DIR "${INFUSOTTO_HOST_TOOLS_DIR}"
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINFUSOTTO_QT=OFF -DINFUSOTTO_TESTS=OFF -DINFUSOTTO_BENCH=OFF
               -DINFUSOTTO_FUZZ=OFF -DINFUSOTTO_WERROR=${INFUSOTTO_WERROR}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target ${INFUSOTTO_HOST_TOOLS}
    BUILD_ALWAYS ON  # the tools' own build knows when they are out of date
    BUILD_BYPRODUCTS ${byproducts}
    INSTALL_COMMAND "")
foreach(tool ${INFUSOTTO_HOST_TOOLS})
    add_executable(${tool} IMPORTED GLOBAL)
    set_target_properties(${tool} PROPERTIES
        IMPORTED_LOCATION "${INFUSOTTO_HOST_TOOLS_DIR}/${tool}"
        CROSSCOMPILING_EMULATOR "")  # a host program: no Wine
    add_dependencies(${tool} infusotto_host_tools)
endforeach()
