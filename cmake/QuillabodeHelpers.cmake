# Warnings are errors in our own code only; third-party headers come in as system includes.
function(quillabode_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror -Wshadow -Wnon-virtual-dtor
    -Wno-missing-field-initializers
    # GCC 12 reports false positives for std::string appends at -O3.
    $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>
    # The fuzz build is the only clang build: its own warnings are shown but do not stop it, so code
    # that builds cleanly with the project's compiler is never kept from being fuzzed.
    $<$<BOOL:${QUILLABODE_FUZZ}>:-Wno-error>)
endfunction()

# Every .cpp under the given folders belongs to the target; new files need no CMake edit.
function(quillabode_glob_sources out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(APPEND files ${found})
  endforeach()
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()
