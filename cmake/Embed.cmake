# vorn_embed(<target> <symbol> <file>)
# Compiles <file> into <target> as read-only bytes reachable through
#   extern "C" const char <symbol>[]; extern "C" const char <symbol>_end[];
# The file is a dependency of the build: editing it re-embeds it.
function(vorn_embed target symbol file)
  vorn_embed_concat(${target} ${symbol} FILE "${file}")
endfunction()

# vorn_embed_concat(<target> <symbol> {TEXT <text> | FILE <file>}...)
# Like vorn_embed, but the bytes are the given texts and file contents one
# after the other, in order: several files become one embedded document
# without a generated copy of their contents. Every file is a dependency.
function(vorn_embed_concat target symbol)
  set(body "")
  set(depends "")
  set(kind "")
  foreach(arg IN LISTS ARGN)
    if(arg STREQUAL "TEXT" OR arg STREQUAL "FILE")
      set(kind "${arg}")
    elseif(kind STREQUAL "TEXT")
      string(REPLACE "\\" "\\\\" escaped "${arg}")
      string(REPLACE "\"" "\\\"" escaped "${escaped}")
      string(APPEND body "    .ascii \"${escaped}\"\n")
    elseif(kind STREQUAL "FILE")
      get_filename_component(abs "${arg}" ABSOLUTE)
      string(APPEND body "    .incbin \"${abs}\"\n")
      list(APPEND depends "${abs}")
    else()
      message(FATAL_ERROR "vorn_embed_concat(${symbol}): expected TEXT or FILE before '${arg}'")
    endif()
  endforeach()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embed/${symbol}.S")
  file(WRITE "${out}.in"
    "    .section .rodata\n"
    "    .balign 16\n"
    "    .global ${symbol}\n"
    "${symbol}:\n"
    "${body}"
    "    .global ${symbol}_end\n"
    "${symbol}_end:\n"
    "    .byte 0\n"
    "    .section .note.GNU-stack,\"\",@progbits\n")
  configure_file("${out}.in" "${out}" COPYONLY)
  set_source_files_properties("${out}" PROPERTIES OBJECT_DEPENDS "${depends}")
  target_sources(${target} PRIVATE "${out}")
endfunction()
