# OSTREL_SANITIZE builds everything (the program, its libraries and the test programs) under a sanitizer:
#   address,undefined  AddressSanitizer with UndefinedBehaviorSanitizer (the asan-ubsan preset)
#   thread             ThreadSanitizer (the tsan preset)
# Every finding ends the process with a failure: UndefinedBehaviorSanitizer does not recover, and
# scripts/test-sanitizers sets the runtime options that make the other two fail the test too.
set(OSTREL_SANITIZE "" CACHE STRING "Build under sanitizers: empty, address,undefined or thread")
set_property(CACHE OSTREL_SANITIZE PROPERTY STRINGS "" "address,undefined" "thread")

if(OSTREL_SANITIZE STREQUAL "")
  return()
elseif(OSTREL_SANITIZE STREQUAL "address,undefined")
  set(flags -fsanitize=address,undefined -fno-sanitize-recover=all)
  # The instrumentation makes GCC see uninitialized reads that are not there (in the standard library's
  # regex, for one); the plain build keeps the warning.
  set(quiet -Wno-maybe-uninitialized)
elseif(OSTREL_SANITIZE STREQUAL "thread")
  set(flags -fsanitize=thread)
  # Asio's handler queues use std::atomic_thread_fence, which ThreadSanitizer does not model; GCC warns
  # about it in Asio's headers.
  set(quiet -Wno-tsan)
else()
  message(FATAL_ERROR "OSTREL_SANITIZE is '${OSTREL_SANITIZE}'; it takes address,undefined or thread")
endif()
# Frame pointers give whole stacks in the reports at little cost.
add_compile_options(${flags} ${quiet} -fno-omit-frame-pointer)
add_link_options(${flags})
