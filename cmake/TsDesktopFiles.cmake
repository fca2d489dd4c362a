# The menu entry, the MIME package and the metainfo, configured from resources/desktop. The
# installation copies them into the system's places, and the program carries the entry, the
# package and the icon inside so that a per-user file-type registration writes the very same
# type.

# The names under which the desktop knows the program and its key files live in the program's
# own code; the generated files take them from there, so they cannot drift apart.
set(TS_DESKTOP_IDS_HEADER ${PROJECT_SOURCE_DIR}/src/platform/ts_desktop_ids.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TS_DESKTOP_IDS_HEADER})
file(READ ${TS_DESKTOP_IDS_HEADER} TS_DESKTOP_IDS)
foreach(constant KeyFileMimeType DesktopFileId)
  if(NOT TS_DESKTOP_IDS MATCHES "k${constant}\\[\\] = \"([^\"]+)\"")
    message(FATAL_ERROR "k${constant} not found in ${TS_DESKTOP_IDS_HEADER}")
  endif()
  set(TS_${constant} ${CMAKE_MATCH_1})
endforeach()
set(TS_KEYFILE_MIME_TYPE ${TS_KeyFileMimeType})
set(TS_DESKTOP_FILE_ID ${TS_DesktopFileId})
set(TS_VERSION ${PROJECT_VERSION})
# Icon themes name a MIME type's icon after the type, with "-" for "/".
string(REPLACE "/" "-" TS_KEYFILE_ICON ${TS_KEYFILE_MIME_TYPE})

set(TS_DESKTOP_SOURCE ${PROJECT_SOURCE_DIR}/resources/desktop)
set(TS_DESKTOP_BINARY ${PROJECT_BINARY_DIR}/desktop)
configure_file(${TS_DESKTOP_SOURCE}/tolvarsecrets.desktop.in
               ${TS_DESKTOP_BINARY}/${TS_DESKTOP_FILE_ID}.desktop @ONLY)
configure_file(${TS_DESKTOP_SOURCE}/tolvarsecrets.metainfo.xml.in
               ${TS_DESKTOP_BINARY}/${TS_DESKTOP_FILE_ID}.metainfo.xml @ONLY)
configure_file(${TS_DESKTOP_SOURCE}/tolvarsecrets-mime.xml.in
               ${TS_DESKTOP_BINARY}/${TS_DESKTOP_FILE_ID}.xml @ONLY)
# The icon the per-user registration puts into the user's hicolor theme.
configure_file(${TS_DESKTOP_SOURCE}/tolvarsecrets.svg
               ${TS_DESKTOP_BINARY}/${TS_DESKTOP_FILE_ID}.svg COPYONLY)
