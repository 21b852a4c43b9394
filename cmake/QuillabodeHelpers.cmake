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

# A unity build of the target (QUILLABODE_UNITY), eight sources a unit. Some files compile alone: those that
# include GLib's or X's headers, whose names Qt's keywords and each other's macros take, and those that call a
# library of their own (libical), so that a program linking the unit's neighbours does not need that library.
function(quillabode_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    file(READ ${source} content)
    if(content MATCHES "#include [<\"](gio/|glib|gobject|libsecret|libical/|libecal|X11/|xcb/)|X11ClientWindows\\.hpp|X11HotKeys\\.hpp")
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
