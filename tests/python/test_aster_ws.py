"""The Aster socket classes against the simulated exchange."""

import asyncio
import json

import pytest

from checks import cancel_and_wait
from sim.aster_server import USER
from vorn import AsterPrivateWebSocketClient, AsterPublicWebSocketClient, ProductTable

KEY = "0x4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318"
SIGNER = "0x2c7536e3605d9c16a7a3d7b1898e529396a65c23"


def private(sim, market="futures", **kw):
    args = dict(user_address=USER, market=market, timeout=2.0, spot_http_base_url=sim.rest_url,
                futures_http_base_url=sim.rest_url, ws_base_url=sim.ws_base)
    args.update(kw)
    return AsterPrivateWebSocketClient(SIGNER, KEY, **args)


def test_signatures_and_construction():
    assert AsterPublicWebSocketClient.__text_signature__ == '(market="futures", timeout=10.0, base_url=None)'
    assert AsterPrivateWebSocketClient.__text_signature__ == (
        '(signer_address, private_key, user_address=None, market="futures", timeout=10.0, spot_http_base_url=None, '
        'futures_http_base_url=None, ws_base_url=None)')
    AsterPublicWebSocketClient()
    AsterPublicWebSocketClient(market="SPOT")
    with pytest.raises(ValueError, match=r"^unsupported Aster market: perp$"):
        AsterPublicWebSocketClient(market="perp")
    for bad in (0, -1.0, float("inf"), float("nan")):
        with pytest.raises(ValueError, match=r"^WebSocket timeout must be a positive finite number\.$"):
            AsterPublicWebSocketClient(market="perp", timeout=bad)
    with pytest.raises(ValueError, match=r"^WebSocket URL must not be empty\.$"):
        AsterPublicWebSocketClient(base_url="   ")
    with pytest.raises(ValueError, match=r"^Aster user address is required for futures private WebSocket streams\.$"):
        AsterPrivateWebSocketClient(SIGNER, KEY)
    assert AsterPrivateWebSocketClient(SIGNER, KEY, market="spot").listen_key() is None
    AsterPrivateWebSocketClient(SIGNER, KEY, user_address=USER, ws_base_url="wss://example.invalid")


async def test_public_subscriptions_receive_and_refusals(aster_sim):
    ws = AsterPublicWebSocketClient(timeout=2.0, base_url=aster_sim.ws_url)
    await ws.connect()
    assert await ws.subscribe_trades("BTC-USDT-SWAP") == 1
    assert json.loads(await ws.recv()) == {"result": None, "id": 1}
    assert json.loads(await ws.recv())["e"] == "aggTrade"
    assert await ws.subscribe_mark_price("BTCUSDT") == 2
    assert await ws.subscribe_klines("ETHUSDT", "1M") == 3
    assert await ws.unsubscribe(["btcusdt@aggTrade"]) == 4
    assert await ws.list_subscriptions() == 5
    sent = [json.loads(f) for f in aster_sim.wait_ws_frames(5)]
    assert sent[0] == {"method": "SUBSCRIBE", "params": ["btcusdt@aggTrade"], "id": 1}
    assert sent[1]["params"] == ["btcusdt@markPrice"] and sent[2]["params"] == ["ethusdt@kline_1M"]
    assert sent[3] == {"method": "UNSUBSCRIBE", "params": ["btcusdt@aggTrade"], "id": 4}
    assert sent[4] == {"method": "LIST_SUBSCRIPTIONS", "id": 5}
    with pytest.raises(TypeError):
        ws.subscribe("btcusdt@trade")
    with pytest.raises(ValueError, match=r"^at least one stream is required\.$"):
        await ws.subscribe([])
    with pytest.raises(ValueError, match=r"^unsupported Aster kline interval: 2m$"):
        await ws.subscribe_klines("BTCUSDT", "2m")
    with pytest.raises(ValueError, match=r"^Aster futures WebSocket connections support at most 200 streams\.$"):
        await ws.subscribe([f"s{i}@trade" for i in range(199)])
    await ws.close()


async def test_busy_accessor_a_cancelled_receive_and_a_reconnect(aster_sim):
    ws = AsterPublicWebSocketClient(market="spot", timeout=2.0, base_url=aster_sim.ws_url)
    await ws.connect()
    pending = asyncio.ensure_future(ws.recv())
    await asyncio.sleep(0.1)
    with pytest.raises(RuntimeError, match=r"^Aster WebSocket client is busy; try again later\.$"):
        ws.set_product_table(ProductTable([]))
    await cancel_and_wait(pending)
    await asyncio.sleep(0.05)
    ws.set_product_table(ProductTable([]))
    aster_sim.push("after")
    assert await ws.recv() == b"after"
    aster_sim.drop()
    with pytest.raises((RuntimeError, ValueError)):
        await ws.recv()
    await ws.connect()
    assert await ws.subscribe(["btcusdt@trade"]) == 1
    assert json.loads(await ws.recv()) == {"result": None, "id": 1}
    await ws.close()


async def test_private_listen_key_lifecycle_on_the_wire(aster_sim):
    ws = private(aster_sim)
    key = await ws.connect()
    assert key == "lk-1" and ws.listen_key() == "lk-1"
    assert aster_sim.paths[-1] == "/ws/lk-1"
    assert await ws.connect() == "lk-1"  # live: nothing new
    aster_sim.push('{"e":"ACCOUNT_UPDATE"}')
    assert json.loads(await ws.recv()) == {"e": "ACCOUNT_UPDATE"}
    await ws.keep_alive()
    await ws.close()
    assert ws.listen_key() is None
    calls = [(r["method"], r["path"]) for r in aster_sim.requests]
    assert calls == [("POST", "/fapi/v3/listenKey"), ("PUT", "/fapi/v3/listenKey"), ("DELETE", "/fapi/v3/listenKey")]
    assert all(r["signer_ok"] and dict(r["params"])["user"] == USER for r in aster_sim.requests)
    with pytest.raises(ValueError, match=r"^Aster listen key is not available; call connect first\.$"):
        await ws.keep_alive()

    spot = private(aster_sim, market="spot")
    assert await spot.connect() == "lk-2"
    await spot.keep_alive()
    await spot.close_listen_key()
    assert [dict(r["params"]).get("listenKey") for r in aster_sim.requests[3:]] == [None, "lk-2", "lk-2"]
    await spot.close()
    with pytest.raises(ValueError, match=r"^Aster listen key must not contain path separators\.$"):
        await spot.connect_with_listen_key("a/b")
    with pytest.raises(ValueError, match=r"^Aster listen key must not contain"):
        await spot.connect_with_listen_key("a?b")


async def test_private_connect_failures(aster_sim):
    aster_sim.listen_key_answer = {"code": 0, "msg": "ok"}
    ws = private(aster_sim)
    with pytest.raises(RuntimeError, match=r"^failed to decode response: Aster listen key response did not include listenKey"):
        await ws.connect()
    assert ws.listen_key() is None
    aster_sim.listen_key_answer = None
    # The stream cannot be opened: the key just made is closed again at the exchange.
    dead = private(aster_sim, market="spot", ws_base_url="ws://127.0.0.1:1")
    with pytest.raises(RuntimeError):
        await dead.connect()
    assert dead.listen_key() is None
    assert aster_sim.closed == [aster_sim.issued[-1]]
