# ostrel_warnings(<target>): the project's warning set, errors when OSTREL_WERROR is on.
function(ostrel_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${OSTREL_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
      -Wimplicit-fallthrough
      $<$<BOOL:${OSTREL_WERROR}>:-Werror>)
  endif()
endfunction()
