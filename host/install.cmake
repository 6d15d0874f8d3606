# What `make install` and the .deb put in place: the program in a folder of its own (which an
# update replaces as a whole), a launcher on the path, the desktop entry, icons and AppStream
# metadata, all under the application id the window carries.
set(VCM_APP_ID "tw.vossara.case-manager")
set(VCM_PROGRAM_DIR "lib/vossara-case-manager")
set(VCM_LAUNCHER "${CMAKE_INSTALL_PREFIX}/bin/vossara-case-manager")
string(TIMESTAMP VCM_RELEASE_DATE "%Y-%m-%d" UTC)

configure_file(data/${VCM_APP_ID}.desktop.in ${CMAKE_CURRENT_BINARY_DIR}/data/${VCM_APP_ID}.desktop @ONLY)
configure_file(data/${VCM_APP_ID}.metainfo.xml.in ${CMAKE_CURRENT_BINARY_DIR}/data/${VCM_APP_ID}.metainfo.xml @ONLY)

# The icon is the page's own mark, drawn at the sizes desktops ask for.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(VCM_ICON_SOURCE ${CMAKE_SOURCE_DIR}/public/favicon.svg)
set(VCM_ICON_SIZES 16 24 32 48 64 128 256 512)
set(VCM_ICON_FILES)
foreach(size IN LISTS VCM_ICON_SIZES)
  set(icon ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}/${VCM_APP_ID}.png)
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${icon} ${VCM_ICON_SOURCE}
    DEPENDS ${VCM_ICON_SOURCE}
    VERBATIM)
  list(APPEND VCM_ICON_FILES ${icon})
  install(FILES ${icon} DESTINATION share/icons/hicolor/${size}x${size}/apps COMPONENT app)
endforeach()
add_custom_target(vcm_icons ALL DEPENDS ${VCM_ICON_FILES})

install(TARGETS vossara-case-manager RUNTIME DESTINATION ${VCM_PROGRAM_DIR} COMPONENT app)
install(PROGRAMS data/vossara-case-manager.sh DESTINATION bin RENAME vossara-case-manager COMPONENT app)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/data/${VCM_APP_ID}.desktop DESTINATION share/applications COMPONENT app)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/data/${VCM_APP_ID}.metainfo.xml DESTINATION share/metainfo COMPONENT app)
install(FILES ${VCM_ICON_SOURCE} DESTINATION share/icons/hicolor/scalable/apps RENAME ${VCM_APP_ID}.svg COMPONENT app)
