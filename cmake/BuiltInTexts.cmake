# A program's shipped texts file, built into the program: it speaks English
# from it when the file beside it is damaged, missing or lacks a text.
# Adds to TARGET a source defining `std::string_view FUNCTION()`, the bytes
# of FILE as they were at configure time.
function(corvane_built_in_texts TARGET FILE FUNCTION)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${FILE})
  file(READ ${FILE} _hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
  file(RELATIVE_PATH _shown ${CMAKE_SOURCE_DIR} ${FILE})
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${FUNCTION}.cpp)
  file(WRITE ${_out}.new
    "// Made by the build from ${_shown}.\n"
    "#include <string_view>\n"
    "namespace { const unsigned char kTexts[] = {${_bytes}}; }\n"
    "std::string_view ${FUNCTION}() { return {reinterpret_cast<const char*>(kTexts), sizeof kTexts}; }\n")
  configure_file(${_out}.new ${_out} COPYONLY)
  target_sources(${TARGET} PRIVATE ${_out})
endfunction()
