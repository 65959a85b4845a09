# Runs PROGRAM with ARGS (and standard input from INPUT, if set) under
# Valgrind's memory checker and compares the exit status with STATUS and the
# standard output with EXPECTED (plus a newline when not empty; LONG_PRODUCT
# stands for -(10^5000 - 1)^2).
if(EXPECTED STREQUAL "LONG_PRODUCT")
  string(REPEAT "9" 4999 high)
  string(REPEAT "0" 4999 low)
  set(EXPECTED "-${high}8${low}1")
endif()
if(NOT EXPECTED STREQUAL "")
  string(APPEND EXPECTED "\n")
endif()

set(input_option)
if(INPUT)
  set(input_option INPUT_FILE ${INPUT})
endif()
execute_process(
  COMMAND ${VALGRIND} --quiet --error-exitcode=99 --leak-check=full
          --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible
          --track-origins=yes ${PROGRAM} ${ARGS}
  ${input_option}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)

if(status EQUAL 99)
  message(FATAL_ERROR "Valgrind found memory errors or leaks:\n${err}")
endif()
if(NOT status STREQUAL STATUS)
  message(FATAL_ERROR "exit status ${status}, expected ${STATUS}\n${err}")
endif()
if(NOT out STREQUAL EXPECTED)
  string(LENGTH "${out}" got)
  string(LENGTH "${EXPECTED}" want)
  if(got LESS 200 AND want LESS 200)
    message(FATAL_ERROR "standard output '${out}', expected '${EXPECTED}'\n${err}")
  endif()
  message(FATAL_ERROR "standard output differs: ${got} bytes, expected ${want}\n${err}")
endif()
