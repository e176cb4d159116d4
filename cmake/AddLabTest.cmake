# add_lab_test(NAME name CONFIG lab.conf COMMAND program [args...]
#              [DGRAM] [RMEM_MAX bytes] [SECONDS n] [RUN_SERIAL] [RESOURCE_LOCK names...]
#              [LABELS labels...] [ENVIRONMENT vars...])
#
# Registers a test that runs COMMAND inside the lab network that lab/run-in-lab builds from
# CONFIG (the lab's responder is the one just built). DGRAM opens ping_group_range inside, so
# ICMP datagram sockets work; without it only raw sockets do. RMEM_MAX sets net.core.rmem_max
# for the run. SECONDS bounds the lab's lifetime (default 120); CTest's TIMEOUT is 20 s more.
# Where the lab cannot be built (no root, no TUN, no namespaces) run-in-lab exits 77, which
# CTest shows as skipped, or, when CI is set, fails with what was missing.
function(add_lab_test)
  cmake_parse_arguments(L "DGRAM;RUN_SERIAL" "NAME;CONFIG;RMEM_MAX;SECONDS"
                        "COMMAND;RESOURCE_LOCK;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT L_NAME OR NOT L_CONFIG OR NOT L_COMMAND)
    message(FATAL_ERROR "add_lab_test needs NAME, CONFIG and COMMAND")
  endif()
  if(NOT L_SECONDS)
    set(L_SECONDS 120)
  endif()
  set(flags)
  if(L_DGRAM)
    list(APPEND flags --dgram)
  endif()
  if(L_RMEM_MAX)
    list(APPEND flags --rmem-max ${L_RMEM_MAX})
  endif()
  add_test(NAME ${L_NAME}
    COMMAND ${PROJECT_SOURCE_DIR}/lab/run-in-lab --config ${L_CONFIG} ${flags}
            --timeout ${L_SECONDS} --responder $<TARGET_FILE:lab-responder> -- ${L_COMMAND})
  math(EXPR ctest_seconds "${L_SECONDS} + 20")
  set_tests_properties(${L_NAME} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT ${ctest_seconds}
                       LABELS "lab;${L_LABELS}")
  if(L_RUN_SERIAL)
    set_tests_properties(${L_NAME} PROPERTIES RUN_SERIAL TRUE)
  endif()
  if(L_RESOURCE_LOCK)
    set_tests_properties(${L_NAME} PROPERTIES RESOURCE_LOCK "${L_RESOURCE_LOCK}")
  endif()
  if(L_ENVIRONMENT)
    set_tests_properties(${L_NAME} PROPERTIES ENVIRONMENT "${L_ENVIRONMENT}")
  endif()
endfunction()
