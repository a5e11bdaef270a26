# vorn_precompile(<target> [<header>...])
# Precompiles, for <target>, the given headers followed by the standard and
# Boost.Asio headers most sources include, so that each source stops parsing
# them again. With VORN_PCH=OFF (or a compiler other than GCC or Clang) it
# does nothing: no source relies on it, each includes what it uses.
option(VORN_PCH "Precompile the standard and Boost.Asio headers most sources include" ON)

function(vorn_precompile target)
  if(NOT VORN_PCH OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${ARGN}
    <algorithm> <chrono> <cstdint> <expected> <functional> <map> <memory> <optional> <string>
    <string_view> <unordered_map> <utility> <variant> <vector>
    <boost/asio/awaitable.hpp> <boost/asio/co_spawn.hpp> <boost/asio/io_context.hpp>
    <boost/asio/post.hpp> <boost/asio/steady_timer.hpp> <boost/asio/strand.hpp>
    <boost/asio/use_awaitable.hpp>)
endfunction()
