# Compiler settings shared by every target we write ourselves.
add_library(selvaro_defaults INTERFACE)
target_compile_options(selvaro_defaults INTERFACE -Wall -Wextra -Werror)
target_compile_definitions(selvaro_defaults INTERFACE
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_USE_QSTRINGBUILDER
    QT_NO_URL_CAST_FROM_STRING)

if(SELVARO_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

function(selvaro_defaults target)
    target_link_libraries(${target} PRIVATE selvaro_defaults)
endfunction()
