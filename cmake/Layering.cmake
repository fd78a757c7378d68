# The one-way layering of app/ is checked at build time: every source of a target is scanned
# for #include "<folder>/..." of the folders the target may not reach, and the target does
# not build while one is found.

set(SELVARO_LAYERING_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake)

# selvaro_check_layering(target FORBID folder/ ...) — call after the target's sources are in.
function(selvaro_check_layering target)
    cmake_parse_arguments(L "" "" "FORBID" ${ARGN})
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(files)
    foreach(source ${sources})
        if(NOT IS_ABSOLUTE "${source}")
            set(source ${source_dir}/${source})
        endif()
        if(source MATCHES "\\.(h|cpp)$" AND source MATCHES "^${PROJECT_SOURCE_DIR}/app/")
            list(APPEND files ${source})
        endif()
    endforeach()
    if(NOT files)
        return()
    endif()
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.layering.stamp)
    string(REPLACE ";" "," forbid "${L_FORBID}")
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.layering.files)
    string(REPLACE ";" "\n" lines "${files}")
    file(WRITE ${list_file} "${lines}\n")
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DTARGET=${target} -DFORBID=${forbid} -DFILES=${list_file}
                -P ${SELVARO_LAYERING_SCRIPT}
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${files} ${SELVARO_LAYERING_SCRIPT}
        COMMENT "Checking the layering of ${target}"
        VERBATIM)
    add_custom_target(${target}_layering DEPENDS ${stamp})
    add_dependencies(${target} ${target}_layering)
endfunction()

# selvaro_screen_library(name sources...) — a screen library of app/<name>/: selvaro_<name>.
function(selvaro_screen_library name)
    add_library(selvaro_${name} STATIC ${ARGN})
    selvaro_defaults(selvaro_${name})
    target_link_libraries(selvaro_${name} PUBLIC selvaro_ui Qt6::Charts Qt6::PrintSupport)
endfunction()
