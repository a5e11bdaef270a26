# The input contracts: shared.json and one file per exchange under contracts/
# (picked up by the glob, so adding an exchange touches no list), embedded as
# one JSON text that input_contracts.cpp parses once:
#   {"shared": <shared.json>, "exchanges": {"<name>": <contracts/<name>.json>, ...}}
file(GLOB vorn_contract_files CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/contracts/*.json")
list(SORT vorn_contract_files)
set(vorn_contract_parts TEXT "{\"shared\":" FILE "${CMAKE_CURRENT_LIST_DIR}/shared.json" TEXT ",\"exchanges\":{")
set(vorn_separator "")
foreach(file IN LISTS vorn_contract_files)
  get_filename_component(name "${file}" NAME_WE)
  if(NOT name MATCHES "^[a-z0-9_]+$")
    message(FATAL_ERROR "input contracts: ${file}: the file name must be the lower-case exchange name")
  endif()
  list(APPEND vorn_contract_parts TEXT "${vorn_separator}\"${name}\":" FILE "${file}")
  set(vorn_separator ",")
endforeach()
list(APPEND vorn_contract_parts TEXT "}}")
vorn_embed_concat(vorn_core vorn_input_contracts_catalog ${vorn_contract_parts})
