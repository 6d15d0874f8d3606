pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
# EGL only asks which GL renderer serves; WebKit loads the same library anyway.
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)

# The page's side of the bridge, kept as a .js file and compiled in as text.
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/bridge.js VCM_BRIDGE_JS)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/bridge.js)
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/generated/bridge_script.hpp
  CONTENT "#pragma once\ninline constexpr const char* kBridgeScript = R\"__JS__(${VCM_BRIDGE_JS})__JS__\";\n"
  @ONLY)

file(GLOB VCM_PLATFORM_SOURCES CONFIGURE_DEPENDS src/platform/*.cpp)
add_executable(vossara-case-manager src/main.cpp ${VCM_PLATFORM_SOURCES})
target_include_directories(vossara-case-manager PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
target_link_libraries(vossara-case-manager PRIVATE vcm_core vcm_media vcm_update vcm_page PkgConfig::WEBKIT PkgConfig::EGL)
set_target_properties(vossara-case-manager PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# WebDriver may drive the window only in builds made for testing: an installed program has no
# --automation at all.
option(VCM_AUTOMATION "Let --automation hand the window to a WebDriver" ON)
if(VCM_AUTOMATION)
  target_compile_definitions(vossara-case-manager PRIVATE VCM_WITH_AUTOMATION)
endif()
# Where updates come from and the one key their packages must be signed with: settings of each
# release build, taken from the environment when given there. Without a key, updates are off.
set(VCM_UPDATE_MANIFEST_URL "https://github.com/vossara/case-manager/releases/latest/download/latest.json"
    CACHE STRING "Address of the release manifest")
set(VCM_UPDATE_PUBLIC_KEY "" CACHE STRING "Base64 of the minisign public-key file that signs update packages")
foreach(setting VCM_UPDATE_MANIFEST_URL VCM_UPDATE_PUBLIC_KEY)
  if(DEFINED ENV{${setting}})
    set(${setting} "$ENV{${setting}}" CACHE STRING "" FORCE)
  endif()
endforeach()
target_compile_definitions(vossara-case-manager PRIVATE VCM_UPDATE_MANIFEST_URL="${VCM_UPDATE_MANIFEST_URL}"
                                                        VCM_UPDATE_PUBLIC_KEY="${VCM_UPDATE_PUBLIC_KEY}")

include(${CMAKE_CURRENT_SOURCE_DIR}/install.cmake)
