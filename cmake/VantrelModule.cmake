# Helpers shared by every module's CMakeLists.txt.
#
# vantrel_add_library(<name> [PUBLIC <targets>...] [PRIVATE <targets>...])
#   A static library "vantrel_<name>" from the .cpp/.h files of the calling folder (not its subfolders).
#   The src/ folder is the include root: #include "core/Settings.h". PUBLIC names what the library's own
#   headers include; everything else stays PRIVATE so dependencies do not leak upward. The layering test
#   reads these lists.
#
# vantrel_add_tests(LIBS <targets>... [LABELS <labels>...] [TIMEOUT <s>])
#   One test executable per Test*.cpp in the calling folder, each registered with CTest and linked with the
#   shared test support (isolated XDG folders, offscreen platform).

function(vantrel_add_library name)
    cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h"
        "${CMAKE_CURRENT_SOURCE_DIR}/*.qrc")
    add_library(vantrel_${name} STATIC ${sources})
    target_include_directories(vantrel_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(vantrel_${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

function(vantrel_add_tests)
    cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;LABELS;SOURCES" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/Test*.cpp")
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
    string(REPLACE "/" "_" folder "${folder}")
    foreach(test_source ${tests})
        get_filename_component(test_name "${test_source}" NAME_WE)
        set(target "${folder}_${test_name}")
        add_executable(${target} "${test_source}" ${ARG_SOURCES})
        target_link_libraries(${target} PRIVATE vantrel_testsupport Qt6::Test ${ARG_LIBS})
        add_test(NAME ${target} COMMAND ${target})
        set_tests_properties(${target} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${folder};${ARG_LABELS}"
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VANTREL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    endforeach()
endfunction()

# Adds every subfolder of the calling folder that has a CMakeLists.txt, so modules register themselves.
function(vantrel_add_subfolders)
    file(GLOB children LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/*")
    list(SORT children)
    foreach(child ${children})
        if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
            add_subdirectory("${child}")
        endif()
    endforeach()
endfunction()
