# Fails if a binary holds a fused multiply-add instruction. The engine's bits
# are defined by separate roundings of every product and sum; a compiler may
# still fuse them on some instruction sets in spite of -ffp-contract=off (GCC
# emits vfmaddsub from a multiplication and an alternating add/subtract when
# AVX-512VL is enabled), so the machine code itself is checked.
#   cmake -DOBJDUMP=objdump -DBINARIES="a;b" -P no_fused_multiply_add.cmake
foreach(binary IN LISTS BINARIES)
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${binary}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} could not disassemble ${binary}")
  endif()
  string(REGEX MATCHALL "[ \t](vf(n?m(add|sub)|maddsub|msubadd)[0-9]+[a-z]+)[ \t]" found "${listing}")
  if(found)
    list(REMOVE_DUPLICATES found)
    message(FATAL_ERROR "${binary} has fused multiply-add instructions:${found}")
  endif()
endforeach()
