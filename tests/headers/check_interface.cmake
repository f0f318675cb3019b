# Regenerates the typed main interface from the slot table and compares it
# with the committed include/interfaces/kelto.h.
execute_process(COMMAND ${PYTHON} ${SLOTS_PY} iface --out ${OUT} RESULT_VARIABLE generated)
if(generated)
  message(FATAL_ERROR "tools/slots.py iface failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${COMMITTED}
                RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "include/interfaces/kelto.h does not match include/kelto/slots.list; "
                      "regenerate it with: python3 tools/slots.py iface --out include/interfaces/kelto.h")
endif()
message(STATUS "include/interfaces/kelto.h matches the slot table")
