# Renders a man page for Windows as plain ASCII text (no overstrike, no escape
# sequences) with CRLF line ends. Usage: cmake -DGROFF=... -DPAGE=... -DTEXT=... -P render-man.cmake
# -rW1: the page's Windows blocks in place of its POSIX ones.
execute_process(COMMAND "${GROFF}" -rW1 -man -Tascii -P-cbou "${PAGE}"
                OUTPUT_VARIABLE text RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
  message(FATAL_ERROR "groff could not render ${PAGE}: ${errors}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${TEXT}" "${text}")
