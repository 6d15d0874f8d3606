# `make package`: two .deb files from one build, the program (component "app", installed by
# host/install.cmake) and the signing service for a shop's server (component "signing").
include(GNUInstallDirs)

# The signing service: its program, the systemd unit and its settings file; the maintainer
# scripts make its system user.
install(TARGETS vossara-signing-service RUNTIME DESTINATION bin COMPONENT signing)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/signing/vossara-signing.service DESTINATION lib/systemd/system
        COMPONENT signing)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/signing/default DESTINATION /etc/default RENAME vossara-signing
        COMPONENT signing)

# Each package's copyright and changelog, as Debian wants them (only in the packages: a per-user
# install has no use for them).
option(VCM_PACKAGE_BUILD "Build for make package" OFF)
if(VCM_PACKAGE_BUILD)
string(TIMESTAMP VCM_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
find_program(GZIP gzip REQUIRED)
set(VCM_CHANGELOGS)
set(VCM_MANUALS ${CMAKE_CURRENT_LIST_DIR}/vossara-case-manager.1 ${CMAKE_CURRENT_LIST_DIR}/signing/vossara-signing-service.1)
foreach(pair app:vossara-case-manager signing:vossara-signing-service)
  string(REPLACE ":" ";" parts ${pair})
  list(GET parts 0 component)
  list(GET parts 1 VCM_PACKAGE)
  set(dir ${CMAKE_BINARY_DIR}/packaging/${VCM_PACKAGE})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${dir}/changelog @ONLY)
  add_custom_command(
    OUTPUT ${dir}/changelog.gz
    COMMAND ${GZIP} -9nf ${dir}/changelog
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog.in
    VERBATIM)
  list(APPEND VCM_CHANGELOGS ${dir}/changelog.gz)
  list(POP_FRONT VCM_MANUALS manual)
  add_custom_command(
    OUTPUT ${dir}/${VCM_PACKAGE}.1.gz
    COMMAND ${GZIP} -9nc ${manual} > ${dir}/${VCM_PACKAGE}.1.gz
    DEPENDS ${manual})
  list(APPEND VCM_CHANGELOGS ${dir}/${VCM_PACKAGE}.1.gz)
  install(FILES ${dir}/${VCM_PACKAGE}.1.gz DESTINATION share/man/man1 COMPONENT ${component})
  install(FILES ${dir}/changelog.gz ${CMAKE_CURRENT_LIST_DIR}/copyright
          DESTINATION share/doc/${VCM_PACKAGE} COMPONENT ${component})
endforeach()
add_custom_target(vcm_package_docs ALL DEPENDS ${VCM_CHANGELOGS})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vossara <support@vossara.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL app signing)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Run-time dependencies read from the programs themselves by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_APP_PACKAGE_NAME vossara-case-manager)
set(CPACK_DEBIAN_APP_PACKAGE_SECTION misc)
set(CPACK_COMPONENT_APP_DESCRIPTION
    "case manager for curtain and interior fit-out shops\nFollows every job from the first call through site measurement, factory\nordering and installation to closing; prices quotes from a built-in\ncatalogue, prints them on A4 and has the customer sign on screen or on a\nphone. All data lives as readable JSON files in one folder the shop picks.")

set(CPACK_DEBIAN_SIGNING_PACKAGE_NAME vossara-signing-service)
set(CPACK_DEBIAN_SIGNING_PACKAGE_SECTION web)
set(CPACK_DEBIAN_SIGNING_PACKAGE_DEPENDS "adduser")
set(CPACK_COMPONENT_SIGNING_DESCRIPTION
    "online signing service for the 案匣 case manager\nA small HTTP service a shop runs behind an HTTPS reverse proxy: the\nprogram sends it a quote and gets a link, the customer signs on a phone,\nand the program fetches the signature. Runs as its own system user.")
set(CPACK_DEBIAN_SIGNING_PACKAGE_CONTROL_EXTRA
    "${CMAKE_CURRENT_LIST_DIR}/signing/postinst;${CMAKE_CURRENT_LIST_DIR}/signing/prerm;${CMAKE_CURRENT_LIST_DIR}/signing/postrm;${CMAKE_CURRENT_LIST_DIR}/signing/conffiles")
set(CPACK_DEBIAN_SIGNING_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
