cmake_minimum_required(VERSION 3.25)
# The dynamic symbols that the shared library (SHARED) and a shared object
# linking the static library (PROBE) define: the public names of fft.h (for
# the probe, those it linked) and the probe's own function; nothing of the
# engine's internals.
set(public fft_complex fft_complex_checked fft_complex_threads fft_real_backward fft_real_forward
           fft_version
           fft_complex_threads_checked fft_real_to_complex fft_complex_to_real fft_complex_many
           fft_complex_2d fft_complex_3d fft_real_to_complex_2d fft_complex_to_real_2d)
set(SHARED_OWN "")
set(PROBE_OWN static_engine_probe)
foreach(which SHARED PROBE)
  set(own ${${which}_OWN})
  execute_process(COMMAND ${NM} -D --defined-only ${${which}} OUTPUT_VARIABLE listing
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${${which}}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${listing}")
  set(names "")
  foreach(line IN LISTS lines)
    # "address type name"; only text and data symbols, not the linker's own.
    if(line MATCHES "^[0-9a-f]+ [TtDdBbRr] (.+)$")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(REMOVE_ITEM names _init _fini _edata _end __bss_start)
  list(SORT names)
  if("${which}" STREQUAL "SHARED")
    # The shared library exports exactly the public names.
    set(expected ${public})
    list(SORT expected)
    if(NOT names STREQUAL expected)
      message(FATAL_ERROR "${${which}} exports\n  ${names}\ninstead of\n  ${expected}")
    endif()
  else()
    # The probe takes from the archive only the objects it calls into: of the
    # engine, public names only.
    set(extra ${names})
    list(REMOVE_ITEM extra ${public} ${own})
    if(extra OR NOT "fft_complex_checked" IN_LIST names OR NOT "${own}" IN_LIST names)
      message(FATAL_ERROR "${${which}} exports\n  ${names}\nnot only public names and ${own}")
    endif()
  endif()
  message(STATUS "${${which}}: ${names}")
endforeach()
