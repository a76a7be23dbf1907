# Writes a text file for Windows users: a manual page rendered by groff as
# plain text (MANUAL_PAGE), or a text file as it is (TEXT_FILE); either way
# with CR LF line ends, as Windows editors expect.
#   cmake -DGROFF=groff -DMANUAL_PAGE=x.1 -DOUTPUT=x.txt -P render_text.cmake
#   cmake -DTEXT_FILE=packaging/windows-readme.txt -DOUTPUT=README.txt -P render_text.cmake
if(DEFINED MANUAL_PAGE)
  execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou ${MANUAL_PAGE}
                  OUTPUT_VARIABLE text RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "groff could not render ${MANUAL_PAGE}: ${errors}")
  endif()
else()
  file(READ ${TEXT_FILE} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
