# kelto_add_program(NAME SOURCES... [SHARED_OBJECT] [OUTPUT_DIRECTORY dir])
#
# Builds a program for the system: its sources compiled against include/ only
# and linked with the SDK's start code and slot stubs into a PowerPC ELF
# object that the system's loader maps. SHARED_OBJECT builds a shared object
# for dlopen instead: no start code, but the entries through which the loader
# hands it the library's interface and runs its constructors and destructors.
function(kelto_add_program name)
  cmake_parse_arguments(KP "SHARED_OBJECT" "OUTPUT_DIRECTORY" "SOURCES;INCLUDES" ${ARGN})
  set(sources ${KP_SOURCES} ${KP_UNPARSED_ARGUMENTS})
  add_library(${name} SHARED ${sources})
  target_compile_options(${name} PRIVATE ${KELTO_PROGRAM_FLAGS}
                         $<$<COMPILE_LANGUAGE:CXX>:${KELTO_PROGRAM_CXX_FLAGS}>
                         $<$<COMPILE_LANGUAGE:C>:-std=gnu11> -Wall -Wextra)
  if(KP_INCLUDES)
    target_include_directories(${name} PRIVATE ${KP_INCLUDES})
  endif()
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX "" LINKER_LANGUAGE C)
  if(KP_OUTPUT_DIRECTORY)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${KP_OUTPUT_DIRECTORY})
  endif()
  target_link_options(${name} PRIVATE -nostdlib -shared -Wl,-z,defs
                      -Wl,-T,${KELTO_SDK_LINKER_SCRIPT})
  # The SDK archive gives a program its start code, a shared object the
  # start-up and finalising entries that the system's loader calls.
  if(KP_SHARED_OBJECT)
    target_link_options(${name} PRIVATE -Wl,-u,__shlib_init -Wl,-u,__shlib_fini)
  else()
    target_link_options(${name} PRIVATE -Wl,-e,_start -Wl,-u,_start)
  endif()
  target_link_libraries(${name} PRIVATE $<TARGET_FILE:kelto_sdk> gcc)
  add_dependencies(${name} kelto_sdk)
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${KELTO_SDK_LINKER_SCRIPT})
endfunction()
