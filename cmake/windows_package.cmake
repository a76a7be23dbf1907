# The Windows release: one zip, hex-image-converters-<version>-win64.zip,
# holding one folder with both programs, a README for Windows users and the
# manual pages as plain text and the licence, all text with CR LF line ends.
find_program(GROFF_PROGRAM groff REQUIRED)
set(windows_text_dir ${PROJECT_BINARY_DIR}/windows-text)
set(windows_texts)
# README.txt is a text of its own for Windows users (the README's build and
# install sections are for Linux); the licence is as it stands.
foreach(text packaging/windows-readme.txt LICENSE)
  if(text STREQUAL LICENSE)
    set(text_name LICENSE)
  else()
    set(text_name README)
  endif()
  add_custom_command(OUTPUT ${windows_text_dir}/${text_name}.txt
    COMMAND ${CMAKE_COMMAND} -DTEXT_FILE=${PROJECT_SOURCE_DIR}/${text}
            -DOUTPUT=${windows_text_dir}/${text_name}.txt -P ${PROJECT_SOURCE_DIR}/cmake/render_text.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/${text} ${PROJECT_SOURCE_DIR}/cmake/render_text.cmake
    COMMENT "${text} as Windows text")
  list(APPEND windows_texts ${windows_text_dir}/${text_name}.txt)
endforeach()
foreach(page hex-to-image image-to-hex)
  add_custom_command(OUTPUT ${windows_text_dir}/${page}.txt
    COMMAND ${CMAKE_COMMAND} -DGROFF=${GROFF_PROGRAM} -DMANUAL_PAGE=${PROJECT_BINARY_DIR}/man/${page}.1
            -DOUTPUT=${windows_text_dir}/${page}.txt -P ${PROJECT_SOURCE_DIR}/cmake/render_text.cmake
    DEPENDS ${PROJECT_BINARY_DIR}/man/${page}.1 ${PROJECT_SOURCE_DIR}/cmake/render_text.cmake
    COMMENT "Manual page ${page} as plain text")
  list(APPEND windows_texts ${windows_text_dir}/${page}.txt)
endforeach()
add_custom_target(windows_texts ALL DEPENDS ${windows_texts})

install(TARGETS hex-to-image image-to-hex RUNTIME DESTINATION .)
install(FILES ${windows_texts} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME hex-image-converters)
set(CPACK_PACKAGE_FILE_NAME hex-image-converters-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
