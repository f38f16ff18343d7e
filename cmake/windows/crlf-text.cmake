# Copies a text file with CRLF line ends, which any Windows editor opens.
# Usage: cmake -DIN=... -DOUT=... -P crlf-text.cmake
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
