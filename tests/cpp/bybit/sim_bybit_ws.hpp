#pragma once
// The simulated Bybit stream host: the shared scripted WebSocket host.

#include "../support/websocket_test_server.hpp"

namespace vorn::test::bybit_sim {

using Frame = support::WsFrame;
using SimBybitWs = support::WebSocketTestServer;

}  // namespace vorn::test::bybit_sim
