# SPDX-License-Identifier: MIT
# cmake -DFROM=text -DTO=copy -P crlf.cmake: copies a text file with Windows'
# line ends, so that Notepad of older Windows shows its lines.
file(READ ${FROM} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TO} "${text}")
