# Fails when a file of FILES includes a header by a path that climbs out of its folder
# (#include "../…"): such a path reaches any header of the tree past the include roots that
# keep the layers apart. Called by the libraries' include checks (Layering.cmake).
file(STRINGS ${FILES} files)
set(faults)
foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][.][.]/")
    foreach(line ${includes})
        list(APPEND faults "${file}: ${line}")
    endforeach()
endforeach()
if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "${TARGET}: include headers as \"<folder>/<file>.h\", never by a relative path:\n  ${text}")
endif()
