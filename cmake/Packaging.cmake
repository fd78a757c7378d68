# The installation and the Linux package.
#
# `cmake --install BUILD --prefix DIR` writes the program as it runs from anywhere:
#   DIR/bin/selvaro_pharmacy            the host (finds data/ beside itself)
#   DIR/bin/data/libselvaro_app.so      the application logic up to the sign-in screen
#   DIR/bin/data/libselvaro_desk.so     the rest of it (Linux; loaded after the first frame)
#   DIR/bin/data/libselvaro_tones.so    the tone module (Linux; loaded after the first frame)
#   DIR/share/applications/selvaro-pharmacy.desktop
#   DIR/share/icons/hicolor/<N>x<N>/apps/selvaro-pharmacy.png
#   DIR/share/selvaro-pharmacy/installation   (what the update checks before replacing DIR)
# `cpack` (in the build folder) packs the same tree, without a top-level folder, as
# Selvaro-Pharmacy-<major.minor.patch>-Linux.tar.gz: the file the update downloads and unpacks.
install(TARGETS selvaro_pharmacy RUNTIME DESTINATION bin)
install(TARGETS selvaro_app LIBRARY DESTINATION bin/data RUNTIME DESTINATION bin/data)
if(TARGET selvaro_desk_module)
    install(TARGETS selvaro_desk_module LIBRARY DESTINATION bin/data)
endif()
if(TARGET selvaro_tones)
    install(TARGETS selvaro_tones LIBRARY DESTINATION bin/data)
endif()

if(UNIX AND NOT APPLE)
    # Marks the folder as an installation the update may replace (a build tree never is).
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/installation-marker.txt
            DESTINATION share/selvaro-pharmacy RENAME installation)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/selvaro-pharmacy.desktop
            DESTINATION share/applications)
    foreach(size 16 24 32 48 64 128)
        install(FILES ${CMAKE_SOURCE_DIR}/assets/images/app-icon-${size}.png
                DESTINATION share/icons/hicolor/${size}x${size}/apps
                RENAME selvaro-pharmacy.png)
    endforeach()
    install(FILES ${CMAKE_SOURCE_DIR}/assets/images/app-icon.png
            DESTINATION share/icons/hicolor/256x256/apps
            RENAME selvaro-pharmacy.png)
endif()

set(CPACK_PACKAGE_NAME "Selvaro-Pharmacy")
set(CPACK_PACKAGE_VENDOR "Selvaro")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
set(CPACK_PACKAGE_FILE_NAME "Selvaro-Pharmacy-${CPACK_PACKAGE_VERSION}-Linux")
set(CPACK_GENERATOR "TGZ")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES OFF)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
