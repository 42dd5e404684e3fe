# The desktop entries of the programs. An entry names its programs by absolute path under the
# prefix the tree is installed to, which `cmake --install --prefix` may choose after configuring,
# so the template is filled in at install time (cmake/FillDesktopEntry.cmake): @PATH_<program>@
# becomes the program's path (TryExec) and @EXEC_<program>@ that path as an Exec line's argument.
function(lumivale_install_desktop_entry template destination)
  get_filename_component(name ${template} NAME_WLE)
  set(filled ${CMAKE_CURRENT_BINARY_DIR}/desktop/${name})
  install(CODE "set(LUMIVALE_ENTRY_TEMPLATE \"${template}\")
    set(LUMIVALE_ENTRY \"${filled}\")
    set(LUMIVALE_ENTRY_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/FillDesktopEntry.cmake\")")
  install(FILES ${filled} DESTINATION ${destination})
endfunction()
