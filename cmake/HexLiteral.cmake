# A C++ string literal holding the bytes of the hexadecimal string HEX, one source line per 32 bytes; every byte is
# a \xHH escape, so no byte (NUL, quote, backslash, "??" sequences) needs special care. Shared by the generators of
# embedded resources and embedded form files.
function(_korvella_hex_literal hex out)
  if(hex STREQUAL "")
    set(${out} "\"\"" PARENT_SCOPE)
    return()
  endif()
  set(_line "................................................................")
  string(REGEX REPLACE "(${_line})" "\\1\"\n  \"" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" hex "${hex}")
  set(${out} "\"${hex}\"" PARENT_SCOPE)
endfunction()
