# The layers of app/ see each other through their link lines only.
#
# Every library of app/ has an include root of its own in the build tree
# (build/include/<library>/): a symbolic link for each header the library lists among its
# sources, at the header's path under app/ ("api/http_transport.h"). That root is the
# library's PUBLIC include directory, and app/ itself is on no include path. A file therefore
# sees the headers of its own library and of the libraries it links, nothing else: an
# #include "ui/theme.h" (or <ui/theme.h>) in a library that does not link the UI kit fails to
# compile with "No such file". Two libraries may share a folder (the offline and the online
# half of api/) and still see only their own headers.
#
# Adding a library:
#   - core (below the UI kit): in its folder's CMakeLists.txt,
#         selvaro_layer(selvaro_<name> SOURCES <files, headers included> LINKS <libraries>)
#     and add the folder to the list in app/CMakeLists.txt;
#   - a screen library: selvaro_screen_library(<name> SOURCES ... LINKS ...) in app/<name>/,
#     and <name> in SELVARO_SCREEN_MODULES (app/CMakeLists.txt); the shell's frame links it.
# LINKS are PUBLIC: the libraries whose headers the library includes (what they link comes
# along). A header added later with target_sources() is published too: the roots are written
# once app/ is configured. tests/layering/ holds the cases that prove a wrong include fails.
#
# A cheap check at build time refuses #include "../…", the one form that walks past the roots.

set(SELVARO_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include)
set(SELVARO_LAYERING_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake)

# selvaro_layer(target [HEADERS_ONLY] SOURCES files... LINKS libraries...) — a static library
# of app/ (an interface library for HEADERS_ONLY) with its own include root.
function(selvaro_layer target)
    cmake_parse_arguments(L "HEADERS_ONLY" "" "SOURCES;LINKS" ${ARGN})
    if(L_HEADERS_ONLY)
        add_library(${target} INTERFACE ${L_SOURCES} ${L_UNPARSED_ARGUMENTS})
        target_include_directories(${target} INTERFACE ${SELVARO_INCLUDE_ROOTS}/${target})
        if(L_LINKS)
            target_link_libraries(${target} INTERFACE ${L_LINKS})
        endif()
    else()
        add_library(${target} STATIC ${L_SOURCES} ${L_UNPARSED_ARGUMENTS})
        selvaro_defaults(${target})
        target_include_directories(${target} PUBLIC ${SELVARO_INCLUDE_ROOTS}/${target})
        if(L_LINKS)
            target_link_libraries(${target} PUBLIC ${L_LINKS})
        endif()
    endif()
    # Written once every folder of app/ has added its sources.
    cmake_language(EVAL CODE
        "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}/app]] CALL _selvaro_publish_headers [[${target}]])")
endfunction()

# selvaro_screen_library(name SOURCES files... [LINKS libraries...]) — the screen library of
# app/<name>/: selvaro_<name>, on the UI kit and the workspace. LINKS names what else it
# includes: the shared dialogs (selvaro_dialogs), an online half. Never another screen library.
function(selvaro_screen_library name)
    cmake_parse_arguments(S "" "" "SOURCES;LINKS" ${ARGN})
    selvaro_layer(selvaro_${name}
        SOURCES ${S_SOURCES} ${S_UNPARSED_ARGUMENTS}
        LINKS selvaro_ui selvaro_workspace Qt6::Charts Qt6::PrintSupport ${S_LINKS})
endfunction()

# The include root of target: its headers, linked at their paths under app/, and the check of
# its sources' include lines.
function(_selvaro_publish_headers target)
    set(root ${SELVARO_INCLUDE_ROOTS}/${target})
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root})
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(files)
    foreach(source ${sources})
        if(NOT IS_ABSOLUTE "${source}")
            set(source ${source_dir}/${source})
        endif()
        if(NOT source MATCHES "^${PROJECT_SOURCE_DIR}/app/.*\\.(h|cpp)$")
            continue()
        endif()
        list(APPEND files ${source})
        if(source MATCHES "\\.h$")
            file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR}/app ${source})
            get_filename_component(folder ${root}/${path} DIRECTORY)
            file(MAKE_DIRECTORY ${folder})
            file(CREATE_LINK ${source} ${root}/${path} SYMBOLIC COPY_ON_ERROR)
        endif()
    endforeach()
    get_target_property(type ${target} TYPE)
    if(NOT files OR type STREQUAL "INTERFACE_LIBRARY")
        return()
    endif()
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.includes.files)
    string(REPLACE ";" "\n" lines "${files}")
    file(WRITE ${list_file} "${lines}\n")
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.includes.stamp)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DTARGET=${target} -DFILES=${list_file}
                -P ${SELVARO_LAYERING_SCRIPT}
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${files} ${SELVARO_LAYERING_SCRIPT}
        COMMENT "Checking the include lines of ${target}"
        VERBATIM)
    add_custom_target(${target}_includes DEPENDS ${stamp})
    add_dependencies(${target} ${target}_includes)
endfunction()

# selvaro_forbidden_include(name LIBRARY library ALLOWED header INCLUDE header) — a ctest case
# that passes when a file linked like `library`, which includes the ALLOWED header (one the
# library sees) and then the INCLUDE header, fails to compile because the second is not found.
# Each builds a probe target outside `all` in this project's build folder.
function(selvaro_forbidden_include name)
    cmake_parse_arguments(P "" "LIBRARY;ALLOWED;INCLUDE" "" ${ARGN})
    set(probe ${CMAKE_CURRENT_BINARY_DIR}/layering_probes/${name}.cpp)
    file(WRITE ${probe} "#include \"${P_ALLOWED}\"\n#include \"${P_INCLUDE}\"\n")
    add_library(layering_probe_${name} OBJECT EXCLUDE_FROM_ALL ${probe})
    selvaro_defaults(layering_probe_${name})
    target_link_libraries(layering_probe_${name} PRIVATE ${P_LIBRARY})
    set_target_properties(layering_probe_${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    add_test(NAME layering_${name}
        COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target layering_probe_${name})
    string(REPLACE "." "\\." pattern "${P_INCLUDE}")
    # Only this message passes: any other failure, or a probe that compiles, fails the case.
    # The probes share the build folder's build tool, so they run one at a time.
    set_tests_properties(layering_${name} PROPERTIES
        PASS_REGULAR_EXPRESSION "${pattern}: No such file"
        RESOURCE_LOCK selvaro_build_folder
        LABELS layering
        TIMEOUT 120)
endfunction()
