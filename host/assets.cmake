pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec libbrotlienc)

# Lookup and decompression of packaged files; the table itself is generated.
add_library(vcm_assets STATIC src/assets/lookup.cpp)
target_include_directories(vcm_assets PUBLIC src)
target_link_libraries(vcm_assets PUBLIC PkgConfig::BROTLI)

add_executable(embed_assets tools/embed_assets.cpp)
target_link_libraries(embed_assets PRIVATE PkgConfig::BROTLI)

set(VCM_PAGE_TABLE ${CMAKE_CURRENT_BINARY_DIR}/generated/page_table.cpp)
# Always re-run: the page's file names are hashed, so no fixed dependency list
# exists; the tool leaves the output untouched when nothing changed.
add_custom_target(page_table
  COMMAND embed_assets ${VCM_PAGE_DIR} ${VCM_PAGE_TABLE}
  BYPRODUCTS ${VCM_PAGE_TABLE}
  COMMENT "Packing the built page"
  VERBATIM)
add_library(vcm_page STATIC ${VCM_PAGE_TABLE})
add_dependencies(vcm_page page_table)
target_link_libraries(vcm_page PUBLIC vcm_assets)
