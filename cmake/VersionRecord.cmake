# Writes the version record of a program into its ELF section ".lumivale_version", which the
# program reads back as its own version information.
function(lumivale_version_record target internal_name)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_record.cpp)
  set(LV_PRODUCT_VERSION ${PROJECT_VERSION})
  set(LV_INTERNAL_NAME ${internal_name})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_record.cpp.in ${out} @ONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()
