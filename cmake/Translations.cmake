# The catalogs of the program's texts: po/<language>.po for each language po/LINGUAS lists,
# compiled with msgfmt (which checks them) into locale/<language>/LC_MESSAGES/pausewell.mo of the
# build folder, the layout of share/locale. On Windows the toolkit's own catalog of each language,
# where Debian ships one, goes beside it. Elsewhere the menu entry and the software-centre metadata
# get their translated texts from the same catalogs. The target pausewell_pot writes the template
# po/pausewell.pot anew from the sources and brings every catalog up to date with it.
find_program(PAUSEWELL_MSGFMT msgfmt REQUIRED)
find_program(PAUSEWELL_MSGMERGE msgmerge REQUIRED)
set(PAUSEWELL_PO_DIR ${PROJECT_SOURCE_DIR}/po)
set(PAUSEWELL_LOCALE_BUILD_DIR ${PROJECT_BINARY_DIR}/locale)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PAUSEWELL_PO_DIR}/LINGUAS)
file(STRINGS ${PAUSEWELL_PO_DIR}/LINGUAS PAUSEWELL_LANGUAGES REGEX "^[^#]")

set(PAUSEWELL_PO_FILES)
set(PAUSEWELL_CATALOGS)
foreach(language ${PAUSEWELL_LANGUAGES})
  set(po ${PAUSEWELL_PO_DIR}/${language}.po)
  set(folder ${PAUSEWELL_LOCALE_BUILD_DIR}/${language}/LC_MESSAGES)
  add_custom_command(OUTPUT ${folder}/pausewell.mo
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${PAUSEWELL_MSGFMT} --check --output-file=${folder}/pausewell.mo ${po}
    DEPENDS ${po}
    COMMENT "Compiling the ${language} catalog"
    VERBATIM)
  list(APPEND PAUSEWELL_PO_FILES ${po})
  list(APPEND PAUSEWELL_CATALOGS ${folder}/pausewell.mo)
  set(toolkit_catalog /usr/share/locale/${language}/LC_MESSAGES/wxstd-3.2.mo)
  if(WIN32 AND EXISTS ${toolkit_catalog})
    configure_file(${toolkit_catalog} ${folder}/wxstd-3.2.mo COPYONLY)
  endif()
endforeach()
add_custom_target(pausewell_catalogs ALL DEPENDS ${PAUSEWELL_CATALOGS})

if(NOT WIN32)
  set(PAUSEWELL_TRANSLATED_MENU_ENTRY ${PROJECT_BINARY_DIR}/res/${PAUSEWELL_COMPONENT_ID}.desktop)
  set(PAUSEWELL_TRANSLATED_METADATA
    ${PROJECT_BINARY_DIR}/res/${PAUSEWELL_COMPONENT_ID}.metainfo.xml)
  add_custom_command(OUTPUT ${PAUSEWELL_TRANSLATED_MENU_ENTRY} ${PAUSEWELL_TRANSLATED_METADATA}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/res
    COMMAND ${PAUSEWELL_MSGFMT} --desktop
            --template=${PROJECT_SOURCE_DIR}/res/${PAUSEWELL_COMPONENT_ID}.desktop
            -d ${PAUSEWELL_PO_DIR} --output-file=${PAUSEWELL_TRANSLATED_MENU_ENTRY}
    COMMAND ${PAUSEWELL_MSGFMT} --xml
            --template=${PROJECT_SOURCE_DIR}/res/${PAUSEWELL_COMPONENT_ID}.metainfo.xml
            -d ${PAUSEWELL_PO_DIR} --output-file=${PAUSEWELL_TRANSLATED_METADATA}
    DEPENDS ${PROJECT_SOURCE_DIR}/res/${PAUSEWELL_COMPONENT_ID}.desktop
            ${PROJECT_SOURCE_DIR}/res/${PAUSEWELL_COMPONENT_ID}.metainfo.xml
            ${PAUSEWELL_PO_DIR}/LINGUAS ${PAUSEWELL_PO_FILES}
    COMMENT "Translating the menu entry and the metadata"
    VERBATIM)
  add_custom_target(pausewell_translated_entries ALL
    DEPENDS ${PAUSEWELL_TRANSLATED_MENU_ENTRY} ${PAUSEWELL_TRANSLATED_METADATA})
endif()

set(PAUSEWELL_UPDATE_CATALOGS)
foreach(po ${PAUSEWELL_PO_FILES})
  list(APPEND PAUSEWELL_UPDATE_CATALOGS COMMAND ${PAUSEWELL_MSGMERGE} --quiet --update
    --backup=none ${po} ${PAUSEWELL_PO_DIR}/pausewell.pot)
endforeach()
add_custom_target(pausewell_pot
  COMMAND ${PAUSEWELL_PO_DIR}/make-pot
  ${PAUSEWELL_UPDATE_CATALOGS}
  COMMENT "Writing po/pausewell.pot from the sources and merging it into the catalogs"
  VERBATIM)
