#pragma once
// The simulated Bybit stream host: the shared scripted WebSocket host.

#include "../support/ws_test_server.hpp"

namespace vorn::test::bybit_sim {

using Frame = support::WsFrame;
using SimBybitWs = support::WsTestServer;

}  // namespace vorn::test::bybit_sim
