cmake_minimum_required(VERSION 3.25)
# Links SOURCE statically against the engine's static library (ENGINE) with
# -lm -pthread and nothing else, as a C program would, then runs it: the
# library must need no C++ run time.
execute_process(COMMAND ${CC} -std=c11 -O1 -static -I${ROOT} ${SOURCE} ${ENGINE} -lm -pthread
                        -o ${OUTPUT}
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "linking a C program with ${ENGINE} -lm -pthread failed:\n${errors}")
endif()
execute_process(COMMAND ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OUTPUT} failed (${status})")
endif()
