# Tool-button pictures, made at build time from the Tango icon theme (Debian
# package tango-icon-theme, installed by tools/setup.sh) and from drawings of
# our own where the theme has nothing that fits. The result is a generated
# source, ToolIconData.cpp, with every 16 x 16 picture as RGBA bytes, so that
# the program and every test program that links the main window have them.
#

set(RV_TANGO_DIR /usr/share/icons/Tango/16x16 CACHE PATH "Tango 16x16 icon folder")
set(TANGO ${RV_TANGO_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/ToolIconTable.cmake)

find_program(RV_IM_CONVERT convert-im6.q16)
if(NOT RV_IM_CONVERT)
  message(FATAL_ERROR "convert-im6.q16 (ImageMagick) is missing: run tools/setup.sh as root "
                      "(it installs imagemagick and tango-icon-theme).")
endif()
if(NOT EXISTS ${RV_TANGO_DIR}/actions/document-open.png)
  message(FATAL_ERROR "The Tango icons are missing (${RV_TANGO_DIR}): run tools/setup.sh as root "
                      "(Debian package tango-icon-theme).")
endif()

set(_deps)
foreach(row IN LISTS RV_TOOL_ICONS)
  string(REPLACE "|" ";" f "${row}")
  list(GET f 1 src)
  if(NOT src STREQUAL "-")
    list(APPEND _deps ${RV_TANGO_DIR}/${src})
  endif()
endforeach()
set(RV_TOOL_ICON_CPP ${CMAKE_BINARY_DIR}/generated/ToolIconData.cpp)
set(RV_PROGRAM_ICON ${CMAKE_BINARY_DIR}/generated/Ravelin.ico)
# The catalog's folder and file pictures.
set(RV_CATALOG_SYMBOL_CPP ${CMAKE_BINARY_DIR}/generated/CatalogSymbolData.cpp)
list(APPEND _deps ${RV_TANGO_DIR}/../32x32/places/folder.png ${RV_TANGO_DIR}/../32x32/status/image-missing.png)
add_custom_command(
  OUTPUT ${RV_TOOL_ICON_CPP} ${RV_PROGRAM_ICON} ${RV_CATALOG_SYMBOL_CPP}
  COMMAND ${CMAKE_COMMAND} -DCONVERT=${RV_IM_CONVERT} -DTANGO=${RV_TANGO_DIR}
          -DROWS=${CMAKE_CURRENT_LIST_DIR}/ToolIconTable.cmake -DOUT=${RV_TOOL_ICON_CPP} -DICO=${RV_PROGRAM_ICON}
          -DCAT=${RV_CATALOG_SYMBOL_CPP}
          -P ${CMAKE_CURRENT_LIST_DIR}/MakeToolIcons.cmake
  DEPENDS ${_deps} ${CMAKE_CURRENT_LIST_DIR}/MakeToolIcons.cmake ${CMAKE_CURRENT_LIST_DIR}/ToolIcons.cmake ${CMAKE_CURRENT_LIST_DIR}/ToolIconTable.cmake
  COMMENT "Making the tool icons from the Tango icon theme"
  VERBATIM)
add_custom_target(rv_tool_icons DEPENDS ${RV_TOOL_ICON_CPP} ${RV_PROGRAM_ICON} ${RV_CATALOG_SYMBOL_CPP})
