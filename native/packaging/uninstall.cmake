# Removes what the install step (install.cmake) put under PREFIX, and nothing
# else: the install folder with the files the install and later updates put
# there, the link only while it points into it, the desktop entry, the icon,
# and the recorded install folder only while it names this one. Folders that
# held them stay.
# Usage: cmake -DPREFIX=<prefix> -P uninstall.cmake
if(NOT IS_ABSOLUTE "${PREFIX}")
  message(FATAL_ERROR "Give the prefix the editor was installed in: -DPREFIX=<absolute path>")
endif()
set(folder "${PREFIX}/lib/brightquill")

set(removed 0)
function(remove path)
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    file(REMOVE "${path}")
    message(STATUS "Removed: ${path}")
    set(removed 1 PARENT_SCOPE)
  endif()
endfunction()

set(link "${PREFIX}/bin/brightquill")
if(IS_SYMLINK "${link}")
  file(READ_SYMLINK "${link}" target)
  if(target STREQUAL "../lib/brightquill/brightquill")
    remove("${link}")
  endif()
endif()
remove("${PREFIX}/share/applications/com.brightquill.editor.desktop")
remove("${PREFIX}/share/icons/hicolor/scalable/apps/com.brightquill.editor.svg")

if(IS_ABSOLUTE "$ENV{XDG_DATA_HOME}")
  set(data "$ENV{XDG_DATA_HOME}")
else()
  set(data "$ENV{HOME}/.local/share")
endif()
set(location "${data}/com.brightquill.editor/install-location")
if(EXISTS "${location}" AND IS_DIRECTORY "${folder}")
  file(REAL_PATH "${folder}" real)
  file(STRINGS "${location}" recorded LIMIT_COUNT 1)
  if(recorded STREQUAL real)
    remove("${location}")
  endif()
endif()

# The install folder only when it is one: it holds the editor's executable.
if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
  if(EXISTS "${folder}/brightquill" AND NOT IS_DIRECTORY "${folder}/brightquill")
    file(REMOVE_RECURSE "${folder}")
    message(STATUS "Removed: ${folder}")
    set(removed 1)
  else()
    message(WARNING "${folder} holds no brightquill executable; left as it is")
  endif()
endif()
if(NOT removed)
  message(STATUS "Nothing of Brightquill is installed in ${PREFIX}")
endif()
