# The install step of the GTK build (cmake --install, make install):
#   <prefix>/lib/brightquill/brightquill  the install folder, which an update replaces whole
#   <prefix>/bin/brightquill              a link to it
#   <prefix>/share/applications/com.brightquill.editor.desktop
#   <prefix>/share/icons/hicolor/scalable/apps/com.brightquill.editor.svg
#   <data home>/com.brightquill.editor/install-location   the install folder, for updates
# The data home is $XDG_DATA_HOME, or $HOME/.local/share. A staged install
# (DESTDIR) records no install folder: such a copy is a package's, not the user's.
# The default prefix is the user's own, $HOME/.local.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT AND DEFINED ENV{HOME})
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local" CACHE PATH "Where make install puts the editor" FORCE)
endif()

install(TARGETS brightquill RUNTIME DESTINATION lib/brightquill)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/com.brightquill.editor.svg
  DESTINATION share/icons/hicolor/scalable/apps)
install(CODE [=[
  set(stage "$ENV{DESTDIR}")
  set(prefix "${CMAKE_INSTALL_PREFIX}")
  if(prefix MATCHES "[\n\r]")
    message(FATAL_ERROR "The install prefix holds a line break")
  endif()

  set(link "${stage}${prefix}/bin/brightquill")
  file(MAKE_DIRECTORY "${stage}${prefix}/bin")
  file(REMOVE "${link}")
  file(CREATE_LINK "../lib/brightquill/brightquill" "${link}" SYMBOLIC)
  message(STATUS "Installing: ${link}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${link}")

  # The desktop entry starts the link; Exec quoting as the Desktop Entry format has it.
  set(exec "${prefix}/bin/brightquill")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  foreach(special "\"" "`" "$")
    string(REPLACE "${special}" "\\${special}" exec "${exec}")
  endforeach()
  string(REPLACE "%" "%%" exec "\"${exec}\"")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  set(entry "${stage}${prefix}/share/applications/com.brightquill.editor.desktop")
  file(WRITE "${entry}" "[Desktop Entry]
Type=Application
Version=1.5
Name=Brightquill
Comment=Edit text, source code, and logs in Brightquill.
Exec=${exec} -- %F
Terminal=false
Categories=Utility;TextEditor;
Icon=com.brightquill.editor
StartupWMClass=brightquill
")
  message(STATUS "Installing: ${entry}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")

  if(stage STREQUAL "")
    if(IS_ABSOLUTE "$ENV{XDG_DATA_HOME}")
      set(data "$ENV{XDG_DATA_HOME}")
    elseif(IS_ABSOLUTE "$ENV{HOME}")
      set(data "$ENV{HOME}/.local/share")
    else()
      message(FATAL_ERROR "Neither XDG_DATA_HOME nor HOME names a folder to record the install folder in")
    endif()
    file(REAL_PATH "${prefix}/lib/brightquill" folder)
    set(location "${data}/com.brightquill.editor/install-location")
    file(WRITE "${location}" "${folder}\n")
    message(STATUS "Installing: ${location}")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${location}")
  else()
    message(STATUS "Staged in DESTDIR: no install folder recorded for updates")
  endif()
]=])

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} "-DPREFIX=${CMAKE_INSTALL_PREFIX}" -P ${CMAKE_CURRENT_SOURCE_DIR}/packaging/uninstall.cmake
  COMMENT "Removing what the install step put in ${CMAKE_INSTALL_PREFIX}"
  VERBATIM)
