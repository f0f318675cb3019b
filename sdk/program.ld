/* Linked into every program: gathers the program's constructors and
   destructors into sections of their own so that the system's loader does not
   run them at load time; the start code hands them to the library, which runs
   them around main. */
SECTIONS
{
  .kelto_ctors : {
    PROVIDE_HIDDEN(__kelto_ctors_start = .);
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) SORT_BY_INIT_PRIORITY(.ctors.*)))
    KEEP(*(.init_array .ctors))
    PROVIDE_HIDDEN(__kelto_ctors_end = .);
    PROVIDE_HIDDEN(__kelto_dtors_start = .);
    KEEP(*(SORT_BY_INIT_PRIORITY(.fini_array.*) SORT_BY_INIT_PRIORITY(.dtors.*)))
    KEEP(*(.fini_array .dtors))
    PROVIDE_HIDDEN(__kelto_dtors_end = .);
  }
}
INSERT BEFORE .init_array;
